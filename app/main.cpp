// The preview program: one window, Form1, until it is closed.
#include "Pix32_Startup.h"
#include "Unit1.h"

int main(int argc, char** argv) {
  vcl::TApplication App(argc, argv);  // the platform's class library comes up first
  pix32::TPix32Scope Pix32;           // then the bitmap library, shut down before it
  vcl::Application->Initialize();
  vcl::Application->SetMainFormOnTaskBar(true);
  vcl::Application->CreateForm(Form1);
  vcl::Application->Run();
  return 0;
}
