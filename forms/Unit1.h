#pragma once
// The main menu window: one borderless picture with four invisible hot spots
// over its spheres.

#include "controls/TImage.h"
#include "ui/FormDescription.h"
#include "ui/TForm.h"

class TForm1 : public TForm {
public:
    TForm1();

    TImage* Image1;
    TImage* Image2;
    TImage* Image3;
    TImage* Image4;
    TImage* Image5;

    void Image2Click(TObject* Sender);
    void Image3Click(TObject* Sender);
    void Image4Click(TObject* Sender);
    void Image5Click(TObject* Sender);

    static const FormDescription& Description();
};

extern TForm1* Form1;
