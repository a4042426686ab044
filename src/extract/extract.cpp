// Placeholder until the dispatcher lands.
namespace sorvane {}
