#include "app/AppSuporte.h"

int main(int argc, char** argv) { return vantor::xnExecutarApp(argc, argv); }
