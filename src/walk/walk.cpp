// Placeholder so that the module library exists before its code lands.
namespace sorvane {}
