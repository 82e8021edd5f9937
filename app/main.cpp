// The preview program: without arguments the demo window, Form1, until it is closed; with
// files the tool window, Form2, showing the first of them.
#include <iostream>

#include "CommandLine.h"
#include "Pix32_Startup.h"
#include "Unit1.h"
#include "Unit2.h"
#include "forms/Threads.h"

int main(int argc, char** argv) {
  if (const std::optional<int> Status = InfoOption(argc, argv, std::cout)) return *Status;
  vcl::TApplication App(argc, argv);  // the platform's class library comes up first
  pix32::TPix32Scope Pix32;           // then the bitmap library, shut down before it
  std::vector<std::string> Files;
  try {
    Files = FileArguments(argc, argv);  // what the window system left of the arguments
  } catch (const EUsageError& E) {
    std::cerr << "pix32-preview: " << E.what() << '\n';
    return 2;
  }
  vcl::Application->Initialize();
  vcl::Application->SetMainFormOnTaskBar(true);
  vcl::Application->SetDesktopEntry("org.pix32.Preview", "pix32-preview");
  if (Files.empty()) {
    vcl::Application->CreateForm(Form1);
  } else {
    vcl::Application->CreateForm(Form2);
    // Once the window shows, so that a message about a bad file has it as its parent.
    vcl::TThread::Queue([Files] { Form2->OpenFiles(Files); });
  }
  vcl::Application->Run();
  return 0;
}
