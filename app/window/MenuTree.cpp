#include "app/window/MenuTree.h"

#include "app/window/TForm1.h"

namespace orvelin {

using F = TForm1;

const std::array<TMenuRow, 15> MenuTree = {{
    {&F::MenuItem1, "MenuItem1", "File", nullptr, 0, true, nullptr},
    {&F::MenuItem4, "MenuItem4", "New", &F::MenuItem1, 0, true, &F::MenuItem4Click},
    {&F::MenuItem2, "MenuItem2", "Open", &F::MenuItem1, 0, true, &F::MenuItem2Click},
    {&F::MenuItem3, "MenuItem3", "Save", &F::MenuItem1, 0, true, nullptr},
    {&F::MenuItem7, "MenuItem7", "Save Type ANSI", &F::MenuItem3, 0, true, &F::MenuItem7Click},
    {&F::MenuItem8, "MenuItem8", "Save Type UTF8", &F::MenuItem3, 1, true, &F::MenuItem7Click},
    {&F::MenuItem5, "MenuItem5", "-", &F::MenuItem1, 0, true, nullptr},
    {&F::MenuItem6, "MenuItem6", "Exit", &F::MenuItem1, 0, true, &F::MenuItem6Click},
    {&F::MenuItem9, "MenuItem9", "Use UTF8 Code", nullptr, 0, false, nullptr},
    {&F::MenuItem10, "MenuItem10", "Thai Code", &F::MenuItem9, 0, true, &F::MenuItem10Click},
    {&F::MenuItem11, "MenuItem11", "Lao Code", &F::MenuItem9, 1, true, &F::MenuItem10Click},
    {&F::MenuItem12, "MenuItem12", "KHMer Code", &F::MenuItem9, 2, true, &F::MenuItem10Click},
    {&F::MenuItem13, "MenuItem13", "Mynmar Code", &F::MenuItem9, 3, true, &F::MenuItem10Click},
    {&F::MenuItem14, "MenuItem14", "Malaya Code", &F::MenuItem9, 4, true, &F::MenuItem10Click},
    {&F::MenuItem15, "MenuItem15", "Mongol Code", &F::MenuItem9, 5, true, &F::MenuItem10Click},
}};

} // namespace orvelin
