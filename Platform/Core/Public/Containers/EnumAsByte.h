// TEnumAsByte: an old-style (unscoped) enum kept in one byte, as stored members of the engine's
// types hold such enums (a surface type, a collision channel). It converts to and from the enum.
#pragma once

#include <type_traits>
#include "CoreTypes.h"
#include "Templates/TypeHash.h"

template <typename TEnum>
class TEnumAsByte
{
	static_assert(std::is_enum_v<TEnum>, "TEnumAsByte holds an enum");

public:
	using EnumType = TEnum;

	TEnumAsByte() = default;
	TEnumAsByte(TEnum InValue) : Value(static_cast<uint8>(InValue)) {}
	explicit TEnumAsByte(int32 InValue) : Value(static_cast<uint8>(InValue)) {}
	explicit TEnumAsByte(uint8 InValue) : Value(InValue) {}

	TEnumAsByte& operator=(TEnum InValue)
	{
		Value = static_cast<uint8>(InValue);
		return *this;
	}

	bool operator==(TEnum InValue) const { return static_cast<TEnum>(Value) == InValue; }
	bool operator==(TEnumAsByte Other) const { return Value == Other.Value; }

	operator TEnum() const { return static_cast<TEnum>(Value); }
	TEnum GetValue() const { return static_cast<TEnum>(Value); }
	uint8 GetIntValue() const { return Value; }

	friend uint32 GetTypeHash(TEnumAsByte Enum) { return GetTypeHash(Enum.Value); }

private:
	uint8 Value = 0;
};
