#pragma once
// The Jetpack Helmet window: the labelled cockpit diagram of the Jetpack.

#include "ui/FormDescription.h"
#include "ui/TForm.h"
#include "ui/TImage.h"

class TForm5 : public TForm {
public:
    TForm5();

    static const FormDescription& Description();
};

extern TForm5* Form5;
