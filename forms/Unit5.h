#pragma once
// The Jetpack Helmet window: the Jetpack cockpit diagram centred on black,
// two labels filling its empty call-out boxes, and a "Print" button.

#include "controls/TImage.h"
#include "controls/TLabel.h"
#include "controls/TSpeedButton.h"
#include "ui/FormDescription.h"
#include "ui/TForm.h"

class TForm5 : public TForm {
public:
    TForm5();

    TImage* Image1;
    TLabel* Label1;
    TLabel* Label2;
    TSpeedButton* SpeedButton1;

    void SpeedButton1Click(TObject* Sender);

    static const FormDescription& Description();
    // The "Print" button in the band above the picture, which the Kovrajet
    // Cockpit window has alike.
    static ElementDesc PrintButton();
};

extern TForm5* Form5;
