#pragma once
// The Kovrajet Cockpit window: the labelled cockpit diagram of the Kovrajet.

#include "ui/FormDescription.h"
#include "ui/TForm.h"
#include "ui/TImage.h"

class TForm6 : public TForm {
public:
    TForm6();

    static const FormDescription& Description();
};

extern TForm6* Form6;
