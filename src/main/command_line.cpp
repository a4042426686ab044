namespace sorvane {}
