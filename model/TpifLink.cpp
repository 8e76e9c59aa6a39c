#include "model/TpifLink.h"

TpifLink::TpifLink(TParametrIniFayla* linked)
    : TParametrIniFayla(TAnsiString(), kKindLink), target(linked) {
    if (target != nullptr) {
        name = target->name;
    }
}

// The target belongs to another group and outlives the link or dies on its own.
TpifLink::~TpifLink() {
    target = nullptr;
}

TAnsiString TpifLink::ToText() const {
    return target != nullptr ? target->ToText() : TAnsiString();
}

TParametrIniFayla* FollowLinks(TParametrIniFayla* parameter) {
    while (parameter != nullptr && parameter->kind == kKindLink) {
        parameter = static_cast<TpifLink*>(parameter)->target;
    }
    return parameter;
}
