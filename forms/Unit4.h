#pragma once
// The Fly window: the two craft, their bases, and the buttons that start the simulator.

#include "ui/FormDescription.h"
#include "ui/TForm.h"
#include "ui/TImage.h"

class TForm4 : public TForm {
public:
    TForm4();

    static const FormDescription& Description();
};

extern TForm4* Form4;
