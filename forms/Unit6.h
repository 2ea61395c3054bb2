#pragma once
// The Kovrajet Cockpit window: the Kovrajet cockpit diagram centred on black,
// twenty labels filling its call-out boxes, and a "Print" button.

#include "controls/TImage.h"
#include "controls/TLabel.h"
#include "controls/TSpeedButton.h"
#include "ui/FormDescription.h"
#include "ui/TForm.h"

class TForm6 : public TForm {
public:
    TForm6();

    TImage* Image1;
    TLabel* Label1;
    TLabel* Label2;
    TLabel* Label3;
    TLabel* Label4;
    TLabel* Label5;
    TLabel* Label6;
    TLabel* Label7;
    TLabel* Label8;
    TLabel* Label9;
    TLabel* Label10;
    TLabel* Label11;
    TLabel* Label12;
    TLabel* Label13;
    TLabel* Label14;
    TLabel* Label15;
    TLabel* Label16;
    TLabel* Label17;
    TLabel* Label18;
    TLabel* Label19;
    TLabel* Label20;
    TSpeedButton* SpeedButton1;

    void SpeedButton1Click(TObject* Sender);

    static const FormDescription& Description();
};

extern TForm6* Form6;
