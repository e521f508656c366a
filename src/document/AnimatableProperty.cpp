/*
 * Chains the fields that equality compares into one hash, so equal properties hash alike.
 */
#include "AnimatableProperty.h"

namespace tavrello {

std::size_t AnimatableProperty::PropertyType::hash(std::size_t seed) const {
    seed = qHashMulti(seed, int(kind));
    // Equality ignores valueType for other kinds, so hashing it there would separate equals.
    if (kind == Kind::custom)
        seed = qHashMulti(seed, int(valueType.value_or(ValueKind::doubleValue)));
    return seed;
}

std::size_t AnimatableProperty::hash(std::size_t seed) const {
    seed = qHashMulti(seed, id, name);
    seed = type.hash(seed);
    return qHashMulti(seed, icon);
}

} // namespace tavrello
