// A serializer header that includes the model below it: allowed.
#pragma once

#include "fiscal/model/modelo.hpp"
