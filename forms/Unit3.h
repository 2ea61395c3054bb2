#pragma once
// The Controls window: the controls reference sheet, framed in black.

#include "ui/FormDescription.h"
#include "ui/TForm.h"
#include "ui/TImage.h"

class TForm3 : public TForm {
public:
    TForm3();

    TImage* Image1;

    static const FormDescription& Description();
};

extern TForm3* Form3;
