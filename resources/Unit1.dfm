object Translate_Dorvan: TTranslate_Dorvan
  Left = 192
  Top = 107
  BorderIcons = [biSystemMenu, biMinimize]
  BorderStyle = bsSingle
  ClientHeight = 313
  ClientWidth = 338
  Color = clBtnFace
  Font.Charset = DEFAULT_CHARSET
  Font.Color = clWindowText
  Font.Height = -11
  Font.Name = 'MS Sans Serif'
  Font.Style = []
  FormStyle = fsStayOnTop
  Position = poScreenCenter
  PixelsPerInch = 96
  TextHeight = 13
  object Label1: TLabel
    Left = 96
    Top = 40
    Width = 145
    Height = 16
    AutoSize = False
    Caption = '『快速鍵：Ctrl + C』'
    Font.Charset = CHINESEBIG5_CHARSET
    Font.Color = clTeal
    Font.Height = -16
    Font.Name = '新細明體'
    Font.Style = []
    ParentFont = False
  end
  object Edit1: TEdit
    Left = 8
    Top = 8
    Width = 257
    Height = 24
    Font.Charset = CHINESEBIG5_CHARSET
    Font.Color = clWindowText
    Font.Height = -16
    Font.Name = '新細明體'
    Font.Style = []
    ParentFont = False
    TabOrder = 0
    AccessibleName = '要查的字詞'
    AccessibleDescription = '輸入字詞後按 Enter 查字典'
    OnChange = Edit1Change
  end
  object Button1: TButton
    Left = 368
    Top = 8
    Width = 59
    Height = 25
    Caption = 'Button1'
    Font.Charset = CHINESEBIG5_CHARSET
    Font.Color = clWindowText
    Font.Height = -13
    Font.Name = '新細明體'
    Font.Style = []
    ParentFont = False
    TabOrder = 4
    TabStop = False
    Visible = False
    OnClick = Button1Click
  end
  object Button2: TButton
    Left = 272
    Top = 8
    Width = 59
    Height = 25
    Caption = '查字典'
    Font.Charset = CHINESEBIG5_CHARSET
    Font.Color = clWindowText
    Font.Height = -13
    Font.Name = '新細明體'
    Font.Style = []
    ParentFont = False
    TabOrder = 1
    OnClick = Button2Click
  end
  object CheckBox1: TCheckBox
    Left = 8
    Top = 40
    Width = 89
    Height = 17
    Caption = '即時翻譯'
    Font.Charset = CHINESEBIG5_CHARSET
    Font.Color = clWindowText
    Font.Height = -16
    Font.Name = '新細明體'
    Font.Style = []
    ParentFont = False
    TabOrder = 2
  end
  object CppWebBrowser1: TCppWebBrowser
    Left = 8
    Top = 64
    Width = 321
    Height = 241
    TabOrder = 3
    OnDocumentComplete = CppWebBrowser1DocumentComplete
  end
  object Timer1: TTimer
    Interval = 90
    KeyDriven = True
    OnTimer = Timer1Timer
  end
  object TrayIcon1: TTrayIcon
    Visible = True
    Hint = 'Vellumi v1.0'
    Hide = True
    RestoreOn = imDoubleClick
    PopupMenuOn = imNone
  end
end
