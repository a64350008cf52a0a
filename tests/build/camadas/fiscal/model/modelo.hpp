// A model header that reaches up into the serializers: the layer check must refuse it.
#pragma once

#include "fiscal/xml/escritor.hpp"
