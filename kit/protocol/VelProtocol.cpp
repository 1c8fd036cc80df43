#include "kit/protocol/VelProtocol.hpp"
