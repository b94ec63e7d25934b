#include "Program.h"

#include "MainIcon.h"
#include "TApplication.h"
#include "TForm1.h"

namespace orvelin {

int RunProgram(int argc, char** argv) {
    TApplication application(argc, argv);
    application.setWindowIcon(MainIcon());
    TForm1 form;
    form.ShowCentred();
    application.exec();
    return 0;
}

} // namespace orvelin
