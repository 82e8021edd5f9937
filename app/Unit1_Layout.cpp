// The stored layout of TForm1, read when the form is created.
#include "Unit1.h"

// Places two buttons and two image boxes on the form and names their click handlers. The object
// names and the OnClick values are the same strings that TForm1 lists in PublishedFields and
// PublishedMethods, so a rename has to be made in both places. Image2 has the 256 x 256 size that
// Button1Click resizes to.
const vcl::TFormResource TFORM1 = {"TFORM1", R"(object Form1: TForm1
  Left = 510
  Top = 215
  Caption = 'Form1'
  ClientHeight = 306
  ClientWidth = 428
  Color = clBtnFace
  Font.Charset = DEFAULT_CHARSET
  Font.Color = clWindowText
  Font.Height = -11
  Font.Name = 'Tahoma'
  Font.Style = []
  OldCreateOrder = False
  Position = poMainFormCenter
  PixelsPerInch = 96
  TextHeight = 13
  object Image1: TImage
    Left = 8
    Top = 35
    Width = 128
    Height = 128
  end
  object Image2: TImage
    Left = 151
    Top = 35
    Width = 256
    Height = 256
  end
  object Button1: TButton
    Left = 6
    Top = 4
    Width = 75
    Height = 25
    Caption = 'Button1'
    Font.Charset = DEFAULT_CHARSET
    Font.Color = clWindowText
    Font.Height = -11
    Font.Name = 'Tahoma'
    Font.Style = []
    ParentFont = False
    TabOrder = 0
    OnClick = Button1Click
  end
  object OpenButton: TButton
    Left = 87
    Top = 4
    Width = 75
    Height = 25
    Caption = 'Open'#8230
    TabOrder = 1
    OnClick = OpenButtonClick
  end
end
)"};
