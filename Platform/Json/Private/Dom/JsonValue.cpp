/*
 * Converts JSON values between types and compares whole trees of them. The As methods call the
 * matching TryGet and turn a failure into a default, so a value type only has to supply its own
 * TryGet. Whole-number reads first use the number's exact text, if it has one, and fall back to
 * the double. CompareEqual walks both trees together, calling itself for each pair of children,
 * with a limit on depth.
 */
#include "Dom/JsonValue.h"

#include <cmath>
#include <limits>
#include "Dom/JsonObject.h"
#include "Serialization/JsonNumberText.h"

namespace
{
	using namespace UE::Json::Private;

	const TArray<TSharedPtr<FJsonValue>> GEmptyArray;

	// A whole number is range-checked on the double, then rounded half away from zero, as the engine does.
	template <typename IntType>
	bool ConvertDouble(double Number, IntType& OutNumber)
	{
		// Not-a-number would pass both range comparisons below and reach the cast, which is
		// undefined for it.
		if (std::isnan(Number))
		{
			return false;
		}
		// Rounding comes before the range check, so the bounds apply to the final number: for
		// uint8, 255.4 becomes 255 and fits, while 255.5 becomes 256 and is refused.
		const double Rounded = std::round(Number);
		// The upper bound is exclusive: (double)INT64_MAX rounds up to 2^63, which does not fit.
		constexpr double Limit = (double)std::numeric_limits<IntType>::max() + 1.0;
		if (Rounded < (double)std::numeric_limits<IntType>::min() || Rounded >= Limit)
		{
			return false;
		}
		OutNumber = (IntType)Rounded;
		return true;
	}

	// Large whole numbers (ids, byte counts) would lose digits through a double; read them from their text.
	template <typename IntType>
	bool ConvertExactText(const FString* Text, IntType& OutNumber)
	{
		// No text means the value keeps none; false here sends the caller on to the double.
		if (!Text)
		{
			return false;
		}
		if constexpr (std::is_signed_v<IntType>)
		{
			int64 Value = 0;
			if (!TryParseWholeNumber(*Text, Value)) { return false; }
			// The text is parsed at 64 bits and then checked against the narrower type: "300"
			// parses but is over 255, so it is refused for uint8 instead of wrapping to 44.
			if (Value < (int64)std::numeric_limits<IntType>::min() || Value > (int64)std::numeric_limits<IntType>::max()) { return false; }
			OutNumber = (IntType)Value;
		}
		else
		{
			uint64 Value = 0;
			if (!TryParseWholeNumber(*Text, Value)) { return false; }
			if (Value > (uint64)std::numeric_limits<IntType>::max()) { return false; }
			OutNumber = (IntType)Value;
		}
		return true;
	}
}

// Zero stands both for a real 0 and for a value that is no number; TryGetNumber tells the two
// apart.
double FJsonValue::AsNumber() const
{
	double Number = 0.0;
	return TryGetNumber(Number) ? Number : 0.0;
}

FString FJsonValue::AsString() const
{
	FString Text;
	return TryGetString(Text) ? Text : FString();
}

bool FJsonValue::AsBool() const
{
	bool bValue = false;
	return TryGetBool(bValue) && bValue;
}

const TArray<TSharedPtr<FJsonValue>>& FJsonValue::AsArray() const
{
	const TArray<TSharedPtr<FJsonValue>>* Array = nullptr;
	return TryGetArray(Array) ? *Array : GEmptyArray;
}

TSharedPtr<FJsonObject> FJsonValue::AsObject() const
{
	// A fresh object each time: a shared empty one would be changed by any caller that writes to it.
	const TSharedPtr<FJsonObject>* Object = nullptr;
	// The inner pointer is checked as well, so the result is never null even if the value holds a
	// null object.
	return TryGetObject(Object) && Object->IsValid() ? *Object : MakeShared<FJsonObject>();
}

bool FJsonValue::TryGetNumber(float& OutNumber) const
{
	double Number = 0.0;
	if (!TryGetNumber(Number))
	{
		return false;
	}
	OutNumber = (float)Number;
	return true;
}

// The exact text goes first because the double may already have lost digits: 9007199254740993 read
// through a double becomes 9007199254740992. The inner TryGetNumber takes a double and so calls
// that overload, not itself.
#define JSON_DEFINE_WHOLE_NUMBER_READ(IntType) \
	bool FJsonValue::TryGetNumber(IntType& OutNumber) const \
	{ \
		if (ConvertExactText(GetExactText(), OutNumber)) { return true; } \
		double Number = 0.0; \
		return TryGetNumber(Number) && ConvertDouble(Number, OutNumber); \
	}

JSON_DEFINE_WHOLE_NUMBER_READ(int8)
JSON_DEFINE_WHOLE_NUMBER_READ(int16)
JSON_DEFINE_WHOLE_NUMBER_READ(int32)
JSON_DEFINE_WHOLE_NUMBER_READ(int64)
JSON_DEFINE_WHOLE_NUMBER_READ(uint8)
JSON_DEFINE_WHOLE_NUMBER_READ(uint16)
JSON_DEFINE_WHOLE_NUMBER_READ(uint32)
JSON_DEFINE_WHOLE_NUMBER_READ(uint64)

#undef JSON_DEFINE_WHOLE_NUMBER_READ

namespace
{
	bool CompareEqualAt(const FJsonValue& Lhs, const FJsonValue& Rhs, int32 Depth)
	{
		// Values of different types are never equal, even if they convert to each other: the
		// number 1 differs from the string "1".
		if (Lhs.Type != Rhs.Type)
		{
			return false;
		}
		// Bounds the recursion so that deep trees cannot exhaust the stack. Anything nested deeper
		// counts as unequal, even if the contents match.
		if (Depth > UE::Json::MaxNestingDepth)
		{
			return false;
		}
		switch (Lhs.Type)
		{
		case EJson::None:
		case EJson::Null:
			return true;
		case EJson::String:
			return Lhs.AsString() == Rhs.AsString();
		case EJson::Number:
			// Compared by value, not by spelling, so 1.0 and 1 are equal.
			return Lhs.AsNumber() == Rhs.AsNumber();
		case EJson::Boolean:
			return Lhs.AsBool() == Rhs.AsBool();
		case EJson::Array:
		{
			const TArray<TSharedPtr<FJsonValue>>& LhsArray = Lhs.AsArray();
			const TArray<TSharedPtr<FJsonValue>>& RhsArray = Rhs.AsArray();
			if (LhsArray.Num() != RhsArray.Num())
			{
				return false;
			}
			for (int32 Index = 0; Index < LhsArray.Num(); ++Index)
			{
				const FJsonValue* A = LhsArray[Index].Get();
				const FJsonValue* B = RhsArray[Index].Get();
				// The same node, or two null pointers, is equal without a descent; a single null
				// makes the arrays differ.
				if (A != B && (!A || !B || !CompareEqualAt(*A, *B, Depth + 1)))
				{
					return false;
				}
			}
			return true;
		}
		case EJson::Object:
		{
			const TSharedPtr<FJsonObject>* LhsObject = nullptr;
			const TSharedPtr<FJsonObject>* RhsObject = nullptr;
			Lhs.TryGetObject(LhsObject);
			Rhs.TryGetObject(RhsObject);
			const FJsonObject* A = LhsObject ? LhsObject->Get() : nullptr;
			const FJsonObject* B = RhsObject ? RhsObject->Get() : nullptr;
			if (A == B)
			{
				return true;
			}
			// With equal counts and unique names, finding each of A's names in B proves that both
			// have the same set. The order of the fields does not matter.
			if (!A || !B || A->Values.Num() != B->Values.Num())
			{
				return false;
			}
			for (const auto& Pair : A->Values)
			{
				const TSharedPtr<FJsonValue>* Other = B->Values.Find(Pair.Key);
				if (!Other)
				{
					return false;
				}
				const FJsonValue* ValueA = Pair.Value.Get();
				const FJsonValue* ValueB = Other->Get();
				if (ValueA != ValueB && (!ValueA || !ValueB || !CompareEqualAt(*ValueA, *ValueB, Depth + 1)))
				{
					return false;
				}
			}
			return true;
		}
		}
		// Reached only for a type value that the switch does not list.
		return false;
	}
}

bool FJsonValue::CompareEqual(const FJsonValue& Lhs, const FJsonValue& Rhs)
{
	return CompareEqualAt(Lhs, Rhs, 1);
}

bool FJsonValueString::TryGetNumber(double& OutNumber) const
{
	// Atod gives 0 for text that is no number, so without this test "abc" would be read as a valid
	// 0.
	if (!Value.IsNumeric())
	{
		return false;
	}
	OutNumber = FCString::Atod(*Value);
	return true;
}

bool FJsonValueString::TryGetBool(bool& OutBool) const
{
	// The read succeeds for any text; wording that ToBool does not take as true gives false rather
	// than a failure.
	OutBool = FCString::ToBool(*Value);
	return true;
}

bool FJsonValueNumber::TryGetString(FString& OutString) const
{
	// The number's original spelling is preferred, so 1e3 stays 1e3. Without it the double is
	// formatted with no forced decimals: 5 gives "5", not "5.0".
	OutString = SourceText.IsEmpty() ? FString::SanitizeFloat(Value, 0) : SourceText;
	return true;
}

bool FJsonValueNumberString::TryGetNumber(double& OutNumber) const
{
	return TryParseNumberText(Value, OutNumber);
}

bool FJsonValueNumberString::TryGetBool(bool& OutBool) const
{
	double Number = 0.0;
	// Text that parses as a number is judged by its value, so "0.0" is false and "0.5" is true;
	// other text is left to ToBool.
	OutBool = TryGetNumber(Number) ? Number != 0.0 : FCString::ToBool(*Value);
	return true;
}

bool FJsonValueBoolean::TryGetString(FString& OutString) const
{
	OutString = bValue ? TEXT("true") : TEXT("false");
	return true;
}
