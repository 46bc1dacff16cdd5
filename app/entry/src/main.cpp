// The process entry of the board-game application.

#include "app/entry/BrimmochTarvelApp.h"

#include "platform/core/ProcessInfo.h"

int main(int argc, char** argv)
{
    platform::ProcessInfo::shared().setArguments(argc, argv);
    return BrimmochTarvelApp::main();
}
