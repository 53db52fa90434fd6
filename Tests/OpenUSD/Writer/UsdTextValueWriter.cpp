// How the text layer spells values: numbers that read back to the same bits, strings with the
// reader's escapes, asset paths, paths, tuples, matrices, arrays, dictionaries and untyped values.
#include "Writer/UsdTextValueWriter.h"

#include "Writer/UsdTestWriter.h"

#include "pxr/base/vt/dictionary.h"
#include "pxr/base/vt/types.h"
#include "pxr/usd/sdf/assetPath.h"
#include "pxr/usd/sdf/layerOffset.h"
#include "pxr/usd/sdf/listOp.h"

#include "Sdf/ValueTypes.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <type_traits>

// Text is built by appending to a string the caller passes in. Typed finds the C++ type a value
// holds, spells it through Element, Array or Dictionary and reports the type name it used; TypedAs
// then checks that name against the declared one, while Untyped covers the smaller set that needs
// no type name. A failed step returns false and leaves its message in Error, and the steps above
// it may wrap more context around it. The target string can hold half a value after a failure, so
// callers must drop it. ValueText sits on top and falls back to descriptive forms that are not
// meant to be read back.
PXR_NAMESPACE_USING_DIRECTIVE

namespace UsdTestWriter
{
	namespace
	{
		// The longest 64-bit value, such as -9223372036854775808, takes 20 characters, so the
		// buffer cannot run short and the error code needs no test. to_chars also ignores the
		// locale, so no digit grouping can appear.
		template <class Int>
		void Integer(Int Value, std::string& To)
		{
			char Buffer[32];
			const auto Result = std::to_chars(Buffer, Buffer + sizeof(Buffer), Value);
			To.append(Buffer, Result.ptr);
		}

		// Splits "float3[]" into "float3" and true. A name of just "[]" has no element type, so it
		// comes back whole with false.
		std::string ScalarTypeName(const std::string& Name, bool* bOutArray)
		{
			*bOutArray = Name.size() > 2 && Name.compare(Name.size() - 2, 2, "[]") == 0;
			return *bOutArray ? Name.substr(0, Name.size() - 2) : Name;
		}
	}

	std::string Indentation(int Level)
	{
		// The level is clamped before the cast, because a negative number turned into size_t would
		// ask for a huge string.
		return std::string(size_t(std::max(Level, 0)) * 4, ' ');
	}

	bool IsSameKind(const std::string& DeclaredType, const std::string& HeldType)
	{
		bool bDeclaredArray = false;
		bool bHeldArray = false;
		const ESdfValueKind Declared = Sdf_ValueKindOf(ScalarTypeName(DeclaredType, &bDeclaredArray));
		const ESdfValueKind Held = Sdf_ValueKindOf(ScalarTypeName(HeldType, &bHeldArray));
		// Two unknown names would both give Invalid and compare equal, so Invalid is ruled out
		// first. The array flags are compared apart from the kinds, since the suffix was cut off
		// before the lookup: "float" and "float[]" share a kind but do not match.
		return Declared != ESdfValueKind::Invalid && Declared == Held && bDeclaredArray == bHeldArray;
	}

	// The deepest step fails first and its message is the most exact, so a later failure on the
	// way up does not replace it. Returning false lets callers write "return Fail(...)".
	bool FTextValueWriter::Fail(const std::string& Text)
	{
		if (Error.empty())
		{
			Error = Text;
		}
		return false;
	}

	// Unlike Fail this rewrites Error, so call it only after a step has failed. Repeated calls
	// nest outwards: an error in entry 'b' of dictionary 'a' ends with the note for 'b', then the
	// note for 'a'.
	bool FTextValueWriter::Explain(const std::string& Before, const std::string& After)
	{
		Error = Before + Error + After;
		return false;
	}

	void FTextValueWriter::Number(double Value, std::string& To)
	{
		if (std::isnan(Value))
		{
			To += "nan";
			return;
		}
		if (std::isinf(Value))
		{
			To += Value < 0 ? "-inf" : "inf";
			return;
		}
		char Buffer[64];
		// Without a precision, to_chars gives the shortest text that parses back to the same
		// double: 0.1 becomes "0.1" and negative zero keeps its sign as "-0". The longest such
		// text has 24 characters, well within the buffer.
		const auto Result = std::to_chars(Buffer, Buffer + sizeof(Buffer), Value);
		To.append(Buffer, Result.ptr);
	}

	// The reader takes every number as a double and narrows it, so the shortest float text is used
	// only when it survives that; otherwise the float's exact double value is.
	void FTextValueWriter::Number(float Value, std::string& To)
	{
		// Infinities and NaN have no digits to test, so the double overload spells them as words.
		if (!std::isfinite(Value))
		{
			Number(double(Value), To);
			return;
		}
		char Buffer[64];
		const auto Result = std::to_chars(Buffer, Buffer + sizeof(Buffer), Value);
		double Back = 0;
		// Repeats the reader's route to see whether the short text survives. For 0.1f the text
		// "0.1" parses to the double 0.1, which narrows to 0.1f again, so "0.1" is kept. Rounding
		// twice can land on a neighbouring float when the decimal lies very near the midpoint
		// between two floats.
		const auto Parsed = std::from_chars(Buffer, Result.ptr, Back);
		if (Parsed.ec == std::errc() && float(Back) == Value)
		{
			To.append(Buffer, Result.ptr);
			return;
		}
		// A double holds every float exactly, so this longer text narrows back to the same float.
		Number(double(Value), To);
	}

	// Works byte by byte: bytes from 0x80 up pass unchanged, so UTF-8 text stays as it is, and
	// only quotes, backslashes and control characters are escaped.
	void FTextValueWriter::Quoted(const std::string& Text, std::string& To)
	{
		static const char Hex[] = "0123456789abcdef";
		To += '"';
		for (const char C : Text)
		{
			// char may be signed. Byte 0xc3 would then be -61, pass the "below 0x20" test and
			// index the hex table with a negative number.
			const unsigned char Byte = static_cast<unsigned char>(C);
			switch (C)
			{
			case '"': To += "\\\""; break;
			case '\\': To += "\\\\"; break;
			case '\n': To += "\\n"; break;
			case '\t': To += "\\t"; break;
			case '\r': To += "\\r"; break;
			default:
				if (Byte < 0x20 || Byte == 0x7f)
				{
					// Always two digits, so a hex digit after it is not taken into the escape.
					To += "\\x";
					// High half first: byte 0x1b gives 1 and then 11, so the escape is \x1b.
					To += Hex[Byte >> 4];
					To += Hex[Byte & 15];
				}
				else
				{
					To += C;
				}
				break;
			}
		}
		To += '"';
	}

	void FTextValueWriter::DictionaryKey(const std::string& Name, std::string& To)
	{
		// A key such as "a:b" stays bare, while "my key" with its space is quoted.
		if (SdfPath::IsValidNamespacedIdentifier(Name))
		{
			To += Name;
		}
		else
		{
			Quoted(Name, To);
		}
	}

	// Asset paths have no escapes: "@" inside one needs the triple form, which then cannot hold
	// "@@@" or end in "@".
	bool FTextValueWriter::Asset(const std::string& Path, std::string& To)
	{
		// This comes first because neither the single nor the triple form can hold a line break.
		if (Path.find('\n') != std::string::npos)
		{
			return Fail("the asset path '" + Path + "' holds a line break, which the text form cannot hold");
		}
		// An empty path also takes this branch and becomes "@@", so the call to back() further
		// down never meets an empty string.
		if (Path.find('@') == std::string::npos)
		{
			To += '@' + Path + '@';
			return true;
		}
		// "a@b" can be written as "@@@a@b@@@". With "a@" the closing run would be four "@" long,
		// and the end of the path could no longer be told from the delimiter.
		if (Path.find("@@@") != std::string::npos || Path.back() == '@')
		{
			return Fail("the asset path '" + Path + "' holds '@@@' or ends in '@', which the text form cannot hold");
		}
		To += "@@@" + Path + "@@@";
		return true;
	}

	// Paths are written absolute: the reader anchors relative ones where they stand.
	bool FTextValueWriter::PathText(const SdfPath& Value, std::string& To)
	{
		// An empty path is not treated as relative; it is written as "<>".
		if (!Value.IsEmpty() && !Value.IsAbsolutePath())
		{
			return Fail("the relative path '" + Value.GetString() + "' cannot be written (paths are written absolute)");
		}
		To += '<' + Value.GetString() + '>';
		return true;
	}

	// In these one-line overloads the comma operator appends first and then yields true. Of the
	// non-template ones only the asset overload can fail, which is why Array still checks the
	// result of each element.
	bool FTextValueWriter::Element(bool Value, std::string& To) { return To += Value ? "true" : "false", true; }
	// Written as a number: byte 65 gives 65, not the letter A.
	bool FTextValueWriter::Element(unsigned char Value, std::string& To) { return Integer(int(Value), To), true; }
	bool FTextValueWriter::Element(int Value, std::string& To) { return Integer(Value, To), true; }
	bool FTextValueWriter::Element(unsigned int Value, std::string& To) { return Integer(Value, To), true; }
	bool FTextValueWriter::Element(int64_t Value, std::string& To) { return Integer(Value, To), true; }
	bool FTextValueWriter::Element(uint64_t Value, std::string& To) { return Integer(Value, To), true; }
	// A float holds each half exactly, so going through float loses nothing.
	bool FTextValueWriter::Element(GfHalf Value, std::string& To) { return Number(float(Value), To), true; }
	bool FTextValueWriter::Element(float Value, std::string& To) { return Number(Value, To), true; }
	bool FTextValueWriter::Element(double Value, std::string& To) { return Number(Value, To), true; }
	bool FTextValueWriter::Element(const SdfTimeCode& Value, std::string& To) { return Number(Value.GetValue(), To), true; }
	bool FTextValueWriter::Element(const std::string& Value, std::string& To) { return Quoted(Value, To), true; }
	bool FTextValueWriter::Element(const TfToken& Value, std::string& To) { return Quoted(Value.GetString(), To), true; }
	bool FTextValueWriter::Element(const SdfAssetPath& Value, std::string& To) { return Asset(Value.GetAuthoredPath(), To); }
	// The cast picks the template for the base class. Without it this overload would be the best
	// match for its own argument and would call itself without end.
	bool FTextValueWriter::Element(const GfMatrix4d& Value, std::string& To) { return Element(static_cast<const GfMatrixNd<4>&>(Value), To); }

	template <class T, size_t N>
	bool FTextValueWriter::Element(const GfVec<T, N>& Value, std::string& To)
	{
		// Gives "(1, 2, 3)". The result of each component is ignored because the components are
		// plain numbers, whose overloads return true.
		To += '(';
		for (size_t I = 0; I < N; ++I)
		{
			To += I ? ", " : "";
			Element(Value[I], To);
		}
		To += ')';
		return true;
	}

	template <size_t N>
	bool FTextValueWriter::Element(const GfMatrixNd<N>& Value, std::string& To)
	{
		// Rows are the outer tuples, so a 2 by 2 identity becomes "((1, 0), (0, 1))".
		To += '(';
		for (size_t R = 0; R < N; ++R)
		{
			To += R ? ", (" : "(";
			for (size_t C = 0; C < N; ++C)
			{
				To += C ? ", " : "";
				Number(Value[R][C], To);
			}
			To += ')';
		}
		To += ')';
		return true;
	}

	// Real part first, as the reader builds the quaternion.
	template <class T>
	bool FTextValueWriter::Element(const GfQuat<T>& Value, std::string& To)
	{
		// Going through a four-part vector reuses the tuple spelling: the identity rotation
		// becomes "(1, 0, 0, 0)".
		const GfVec<T, 4> Parts(Value.GetReal(), Value.GetImaginary()[0], Value.GetImaginary()[1], Value.GetImaginary()[2]);
		return Element(Parts, To);
	}

	template <class T>
	bool FTextValueWriter::Array(const VtArray<T>& Values, std::string& To)
	{
		// An empty array gives "[]". If an element fails, To keeps the opening bracket and the
		// elements before it.
		To += '[';
		bool bFirst = true;
		for (const T& Value : Values)
		{
			To += bFirst ? "" : ", ";
			bFirst = false;
			if (!Element(Value, To))
			{
				return false;
			}
		}
		To += ']';
		return true;
	}

	bool FTextValueWriter::Dictionary(const VtDictionary& Items, int Level, std::string& To)
	{
		if (Items.empty())
		{
			To += "{}";
			return true;
		}
		// The sign of Level picks the layout. With an int a of 1, level 0 puts "int a = 1" on a
		// line of its own, indented by four spaces between the braces; level -1 gives "{ int a = 1
		// }", with "; " between entries.
		const bool bInline = Level < 0;
		To += bInline ? "{ " : "{\n";
		bool bFirst = true;
		for (const auto& [Name, Value] : Items)
		{
			std::string Entry;
			std::string TypeName;
			// The value is spelled into its own string first, because its type name has to stand
			// before the key and is known only after Typed has run. A negative level is handed on
			// unchanged, so dictionaries nested in an inline one stay inline too.
			if (!Typed(Value, bInline ? Level : Level + 1, Entry, &TypeName))
			{
				return Explain("", " (in the dictionary entry '" + Name + "')");
			}
			To += bInline ? (bFirst ? "" : "; ") : Indentation(Level + 1);
			// Any type reads "None"; a token is the plainest.
			To += (TypeName.empty() ? std::string("token") : TypeName) + ' ';
			DictionaryKey(Name, To);
			To += " = " + Entry + (bInline ? "" : "\n");
			bFirst = false;
		}
		To += bInline ? std::string(" }") : Indentation(Level) + '}';
		return true;
	}

	bool FTextValueWriter::Typed(const VtValue& Value, int Level, std::string& To, std::string* OutTypeName)
	{
		// The held type must match exactly, as nothing is converted, so one branch at most
		// applies. The name reported is the plain one for the C++ type: a GfVec3f is "float3"
		// whatever role the attribute gives it, and IsSameKind bridges that difference.
		OutTypeName->clear();
		// A block fits any type, so the type name stays empty and callers read that as "no type to
		// compare".
		if (Value.IsHolding<SdfValueBlock>())
		{
			To += "None";
			return true;
		}
		if (Value.IsHolding<VtDictionary>())
		{
			*OutTypeName = "dictionary";
			return Dictionary(Value.UncheckedGet<VtDictionary>(), Level, To);
		}
// Each use adds one test for the single value and one for its array. Name must be a string
// literal, since the array name is made by joining it with "[]" at compile time. A new value type
// needs an entry here and an Element overload that accepts it.
#define TESKU_TEXT_TYPE(CppType, Name) \
	if (Value.IsHolding<CppType>()) \
	{ \
		*OutTypeName = Name; \
		return Element(Value.UncheckedGet<CppType>(), To); \
	} \
	if (Value.IsHolding<VtArray<CppType>>()) \
	{ \
		*OutTypeName = Name "[]"; \
		return Array(Value.UncheckedGet<VtArray<CppType>>(), To); \
	}
		TESKU_TEXT_TYPE(bool, "bool") TESKU_TEXT_TYPE(unsigned char, "uchar") TESKU_TEXT_TYPE(int, "int")
		TESKU_TEXT_TYPE(unsigned int, "uint") TESKU_TEXT_TYPE(int64_t, "int64") TESKU_TEXT_TYPE(uint64_t, "uint64")
		TESKU_TEXT_TYPE(GfHalf, "half") TESKU_TEXT_TYPE(float, "float") TESKU_TEXT_TYPE(double, "double")
		TESKU_TEXT_TYPE(SdfTimeCode, "timecode") TESKU_TEXT_TYPE(std::string, "string") TESKU_TEXT_TYPE(TfToken, "token")
		TESKU_TEXT_TYPE(SdfAssetPath, "asset") TESKU_TEXT_TYPE(GfMatrix2d, "matrix2d") TESKU_TEXT_TYPE(GfMatrix3d, "matrix3d")
		TESKU_TEXT_TYPE(GfMatrix4d, "matrix4d") TESKU_TEXT_TYPE(GfQuatd, "quatd") TESKU_TEXT_TYPE(GfQuatf, "quatf")
		TESKU_TEXT_TYPE(GfQuath, "quath") TESKU_TEXT_TYPE(GfVec2d, "double2") TESKU_TEXT_TYPE(GfVec2f, "float2")
		TESKU_TEXT_TYPE(GfVec2h, "half2") TESKU_TEXT_TYPE(GfVec2i, "int2") TESKU_TEXT_TYPE(GfVec3d, "double3")
		TESKU_TEXT_TYPE(GfVec3f, "float3") TESKU_TEXT_TYPE(GfVec3h, "half3") TESKU_TEXT_TYPE(GfVec3i, "int3")
		TESKU_TEXT_TYPE(GfVec4d, "double4") TESKU_TEXT_TYPE(GfVec4f, "float4") TESKU_TEXT_TYPE(GfVec4h, "half4")
		TESKU_TEXT_TYPE(GfVec4i, "int4")
#undef TESKU_TEXT_TYPE
		return Fail("a value of type " + Value.GetTypeName() + " has no typed text form");
	}

	bool FTextValueWriter::TypedAs(const std::string& DeclaredType, const VtValue& Value, int Level, std::string& To, const std::string& What)
	{
		// Refused before anything is spelled, so even a block is not written for such a type.
		if (Sdf_ValueKindOf(DeclaredType) == ESdfValueKind::Opaque || DeclaredType == "dictionary[]")
		{
			return Fail(What + " cannot hold a value: the text reader takes none for a " + DeclaredType);
		}
		std::string TypeName;
		if (!Typed(Value, Level, To, &TypeName))
		{
			return Explain("", " (" + What + ")");
		}
		// The comparison needs the name Typed reports, so To already holds the text when this
		// fails. A float[] value declared as "float" is refused here because the array flags
		// differ.
		if (!TypeName.empty() && !IsSameKind(DeclaredType, TypeName))
		{
			return Fail(What + " holds a " + TypeName + " but is read as " + DeclaredType);
		}
		return true;
	}

	// What the reader reads where it knows no type: strings, asset paths, paths, dictionaries,
	// lists, booleans, None, bare words (tokens) and numbers (doubles).
	bool FTextValueWriter::Untyped(const VtValue& Value, int Level, std::string& To)
	{
		// Strings are quoted and tokens are bare words further down; that difference in spelling
		// is what tells the two apart when no type is given.
		if (Value.IsHolding<std::string>())
		{
			Quoted(Value.UncheckedGet<std::string>(), To);
			return true;
		}
		if (Value.IsHolding<SdfAssetPath>())
		{
			return Asset(Value.UncheckedGet<SdfAssetPath>().GetAuthoredPath(), To);
		}
		if (Value.IsHolding<SdfPath>())
		{
			return PathText(Value.UncheckedGet<SdfPath>(), To);
		}
		if (Value.IsHolding<VtDictionary>())
		{
			return Dictionary(Value.UncheckedGet<VtDictionary>(), Level, To);
		}
		if (Value.IsHolding<bool>())
		{
			return Element(Value.UncheckedGet<bool>(), To);
		}
		if (Value.IsHolding<SdfValueBlock>())
		{
			To += "None";
			return true;
		}
		// Only double is accepted among the number types. An int or float would come back as a
		// double, so it falls through to the failure at the end.
		if (Value.IsHolding<double>())
		{
			Number(Value.UncheckedGet<double>(), To);
			return true;
		}
		if (Value.IsHolding<TfToken>())
		{
			const std::string& Word = Value.UncheckedGet<TfToken>().GetString();
			// These words would not come back as tokens: "true" would be read as a boolean and
			// "None" as a block. Text that is not an identifier, such as "my word", cannot stand
			// bare either.
			if (!SdfPath::IsValidIdentifier(Word) || Word == "true" || Word == "false" || Word == "None" || Word == "inf" || Word == "nan")
			{
				return Fail("the token '" + Word + "' cannot be written where the text reader reads a bare word");
			}
			To += Word;
			return true;
		}
		if (Value.IsHolding<VtArray<VtValue>>())
		{
			// Items may themselves be lists or dictionaries, so this recurses; level -1 keeps a
			// dictionary inside a list on one line.
			return ItemList(Value.UncheckedGet<VtArray<VtValue>>().AsVector(), To,
				[this](const VtValue& Item, std::string& Out) { return Untyped(Item, -1, Out); });
		}
		if (Value.IsHolding<SdfPathVector>())
		{
			return ItemList(Value.UncheckedGet<SdfPathVector>(), To, [this](const SdfPath& Item, std::string& Out) { return PathText(Item, Out); });
		}
		return Fail("a value of type " + Value.GetTypeName() + " has no untyped text form");
	}

	bool FTextValueWriter::LayerOffset(const SdfLayerOffset& Offset, const VtDictionary* CustomData, std::string& To)
	{
		// A null pointer and an empty dictionary mean the same: no custom data to write.
		const bool bCustom = CustomData && !CustomData->empty();
		if (Offset.IsIdentity() && !bCustom)
		{
			return true;
		}
		// Parts are gathered apart so that the brackets and separators fit what is present: offset
		// 10 with scale 1 gives " (offset = 10)", offset 10 with scale 2 gives " (offset = 10;
		// scale = 2)". To stays untouched if the custom data fails.
		std::string Parts;
		if (Offset.GetOffset() != 0.0)
		{
			Parts += "offset = ";
			Number(Offset.GetOffset(), Parts);
		}
		if (Offset.GetScale() != 1.0)
		{
			Parts += Parts.empty() ? "scale = " : "; scale = ";
			Number(Offset.GetScale(), Parts);
		}
		if (bCustom)
		{
			Parts += Parts.empty() ? "customData = " : "; customData = ";
			if (!Dictionary(*CustomData, -1, Parts))
			{
				return false;
			}
		}
		To += " (" + Parts + ')';
		return true;
	}

	bool FTextValueWriter::ArcParts(const std::string& AssetPath, const SdfPath& PrimPath, const SdfLayerOffset& Offset,
		const VtDictionary* CustomData, std::string& To)
	{
		// Either part may be missing, as in "@a.usda@" or "</Prim>", but with both missing there
		// would be no target to write.
		if (AssetPath.empty() && PrimPath.IsEmpty())
		{
			return Fail("a reference or payload with neither an asset path nor a prim path cannot be written");
		}
		if (!AssetPath.empty() && !Asset(AssetPath, To))
		{
			return false;
		}
		if (!PrimPath.IsEmpty() && !PathText(PrimPath, To))
		{
			return false;
		}
		return LayerOffset(Offset, CustomData, To);
	}

	bool FTextValueWriter::Arc(const SdfReference& Item, std::string& To)
	{
		return ArcParts(Item.GetAssetPath(), Item.GetPrimPath(), Item.GetLayerOffset(), &Item.GetCustomData(), To);
	}

	// Payloads carry no custom data, hence the null pointer.
	bool FTextValueWriter::Arc(const SdfPayload& Item, std::string& To)
	{
		return ArcParts(Item.GetAssetPath(), Item.GetPrimPath(), Item.GetLayerOffset(), nullptr, To);
	}

	namespace
	{
		// List edits have no value syntax of their own; this spelling is for descriptions only.
		template <class T, class F>
		bool DescribeListOp(const VtValue& Value, std::string& To, F&& Item)
		{
			// To is untouched on a type mismatch, so calls for different item types can be chained
			// with "||".
			if (!Value.IsHolding<SdfListOp<T>>())
			{
				return false;
			}
			const SdfListOp<T>& Op = Value.UncheckedGet<SdfListOp<T>>();
			const std::pair<const char*, SdfListOpType> Parts[] = {{"explicit", SdfListOpTypeExplicit}, {"delete", SdfListOpTypeDeleted},
				{"add", SdfListOpTypeAdded}, {"prepend", SdfListOpTypePrepended}, {"append", SdfListOpTypeAppended},
				{"reorder", SdfListOpTypeOrdered}};
			To += '{';
			for (const auto& [Word, Type] : Parts)
			{
				// An explicit list is shown even when empty, as "{explicit: [] }", because it
				// differs from an edit that does nothing, which gives "{}".
				if (Op.GetItems(Type).empty() && !(Type == SdfListOpTypeExplicit && Op.IsExplicit()))
				{
					continue;
				}
				To += std::string(Word) + ": [";
				bool bFirst = true;
				for (const T& Each : Op.GetItems(Type))
				{
					To += bFirst ? "" : ", ";
					bFirst = false;
					Item(Each, To);
				}
				To += "] ";
			}
			To += '}';
			return true;
		}
	}

	// Tries the typed form, then the untyped form, then descriptions, and at last gives just the
	// type name in angle brackets. Each attempt at a written form uses a fresh writer, so an
	// earlier error does not carry over.
	std::string ValueText(const VtValue& Value)
	{
		std::string Text;
		std::string TypeName;
		if (FTextValueWriter().Typed(Value, 0, Text, &TypeName))
		{
			return Text;
		}
		// The failed attempt may have left part of a value behind.
		Text.clear();
		if (FTextValueWriter().Untyped(Value, 0, Text))
		{
			return Text;
		}
		Text.clear();
		FTextValueWriter Writer;
		const auto Quote = [](const std::string& Item, std::string& To) { FTextValueWriter::Quoted(Item, To); };
		const auto Path = [](const SdfPath& Item, std::string& To) { To += '<' + Item.GetString() + '>'; };
		const auto Arc = [&Writer](const auto& Item, std::string& To)
		{
			// Described even when it could not be written.
			To += '@' + Item.GetAssetPath() + "@<" + Item.GetPrimPath().GetString() + '>';
			if constexpr (std::is_same_v<std::decay_t<decltype(Item)>, SdfReference>)
			{
				// The result is ignored: if the custom data has no text form, LayerOffset adds
				// nothing and the description goes on without that part.
				Writer.LayerOffset(Item.GetLayerOffset(), &Item.GetCustomData(), To);
			}
			else
			{
				Writer.LayerOffset(Item.GetLayerOffset(), nullptr, To);
			}
		};
		if (DescribeListOp<TfToken>(Value, Text, [&Quote](const TfToken& Item, std::string& To) { Quote(Item.GetString(), To); }) ||
			DescribeListOp<std::string>(Value, Text, Quote) || DescribeListOp<SdfPath>(Value, Text, Path) ||
			DescribeListOp<SdfReference>(Value, Text, Arc) || DescribeListOp<SdfPayload>(Value, Text, Arc))
		{
			return Text;
		}
		if (Value.IsHolding<SdfLayerOffsetVector>())
		{
			for (const SdfLayerOffset& Offset : Value.UncheckedGet<SdfLayerOffsetVector>())
			{
				// Each offset becomes a pair, such as "(10, 2) " for offset 10 and scale 2.
				Text += "(" + ValueText(VtValue(Offset.GetOffset())) + ", " + ValueText(VtValue(Offset.GetScale())) + ") ";
			}
			return Text;
		}
		if (Value.IsHolding<SdfTokenVector>())
		{
			for (const TfToken& Token : Value.UncheckedGet<SdfTokenVector>())
			{
				Quote(Token.GetString(), Text);
				Text += ' ';
			}
			return Text;
		}
		return '<' + Value.GetTypeName() + '>';
	}
}
