#pragma once
// The Controls window: the controls reference sheet, framed in black.

#include "controls/TImage.h"
#include "ui/FormDescription.h"
#include "ui/TForm.h"

class TForm3 : public TForm {
public:
    TForm3();

    TImage* Image1;

    static const FormDescription& Description();
};

extern TForm3* Form3;
