#pragma once
// The Scenario window: the scenario briefing, one picture of text.

#include "controls/TImage.h"
#include "ui/FormDescription.h"
#include "ui/TForm.h"

class TForm2 : public TForm {
public:
    TForm2();

    TImage* Image1;

    static const FormDescription& Description();
};

extern TForm2* Form2;
