/*
 * Lays out the main menu as static data, which TForm1::BuildMenu walks once from top to bottom to
 * create, place and connect the items.
 */
#include "app/window/MenuTree.h"

#include "app/window/TForm1.h"

namespace orvelin {

using TF = TForm1;

// Order matters: BuildMenu reads a parent's field when it reaches the child, so a child listed
// first would find nullptr and land in the menu bar. The tags are arguments to shared handlers:
// MenuItem7Click saves as ANSI on 0 and as UTF-8 otherwise, and MenuItem10Click hands 0 to 5 to
// SwitchScript.
const std::array<TMenuRow, 15> kMenuTree = {{
    {&TF::MenuItem1, "MenuItem1", "File", nullptr, 0, true, nullptr},
    {&TF::MenuItem4, "MenuItem4", "New", &TF::MenuItem1, 0, true, &TF::MenuItem4Click},
    {&TF::MenuItem2, "MenuItem2", "Open", &TF::MenuItem1, 0, true, &TF::MenuItem2Click},
    {&TF::MenuItem3, "MenuItem3", "Save", &TF::MenuItem1, 0, true, nullptr},
    {&TF::MenuItem7, "MenuItem7", "Save Type ANSI", &TF::MenuItem3, 0, true, &TF::MenuItem7Click},
    {&TF::MenuItem8, "MenuItem8", "Save Type UTF8", &TF::MenuItem3, 1, true, &TF::MenuItem7Click},
    {&TF::MenuItem5, "MenuItem5", "-", &TF::MenuItem1, 0, true, nullptr},
    {&TF::MenuItem6, "MenuItem6", "Exit", &TF::MenuItem1, 0, true, &TF::MenuItem6Click},
    {&TF::MenuItem9, "MenuItem9", "Use UTF8 Code", nullptr, 0, false, nullptr},
    {&TF::MenuItem10, "MenuItem10", "Thai Code", &TF::MenuItem9, 0, true, &TF::MenuItem10Click},
    {&TF::MenuItem11, "MenuItem11", "Lao Code", &TF::MenuItem9, 1, true, &TF::MenuItem10Click},
    {&TF::MenuItem12, "MenuItem12", "KHMer Code", &TF::MenuItem9, 2, true, &TF::MenuItem10Click},
    {&TF::MenuItem13, "MenuItem13", "Mynmar Code", &TF::MenuItem9, 3, true, &TF::MenuItem10Click},
    {&TF::MenuItem14, "MenuItem14", "Malaya Code", &TF::MenuItem9, 4, true, &TF::MenuItem10Click},
    {&TF::MenuItem15, "MenuItem15", "Mongol Code", &TF::MenuItem9, 5, true, &TF::MenuItem10Click},
}};

} // namespace orvelin
