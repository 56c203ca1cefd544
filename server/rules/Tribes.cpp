// The tribes' singleton.
#include "server/rules/Tribes.h"

CTribes* g_pTribes = nullptr;

CTribes::~CTribes() = default;
