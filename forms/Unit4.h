#pragma once
// The Fly window: the two craft, their bases, and the buttons that start the simulator.

#include "controls/TImage.h"
#include "controls/TMemo.h"
#include "controls/TPanel.h"
#include "controls/TSpeedButton.h"
#include "ui/FormDescription.h"
#include "ui/TForm.h"

class TForm4 : public TForm {
public:
    TForm4();

    TSpeedButton* SpeedButton1;
    TSpeedButton* SpeedButton2;
    TSpeedButton* SpeedButton3;
    TSpeedButton* SpeedButton4;
    TPanel* Panel1;
    TImage* Image1;
    TPanel* Panel2;
    TImage* Image2;
    TMemo* Memo1;
    TMemo* Memo2;
    TMemo* Memo3;

    void SpeedButton1Click(TObject* Sender);
    void SpeedButton3Click(TObject* Sender);
    void SpeedButton2Click(TObject* Sender);
    void SpeedButton4Click(TObject* Sender);

    static const FormDescription& Description();

private:
    // The simulator starts once: a launch click that the loop takes after the
    // first one and before the quit request (the second press of a double
    // click is a click of its own) does nothing.
    bool FirstLaunch();
    bool launched_ = false;
};

extern TForm4* Form4;
