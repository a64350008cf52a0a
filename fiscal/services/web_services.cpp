// fiscal/services/web_services.cpp
#include "fiscal/services/web_services.hpp"

#include "fiscal/services/zelt_nfe.hpp"

namespace zelt {

TWebServices::TWebServices(TZeltNFe& owner) : FOwner(owner) {}

TWebServices::~TWebServices() = default;

}  // namespace zelt
