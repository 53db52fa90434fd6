// Writing a value tree through a JSON writer.
#include "Serialization/JsonSerializer.h"

#include "Serialization/JsonNumberText.h"

#include "Containers/StringConv.h"
#include "Serialization/JsonUtf8Writer.h"

#include <cstring>

namespace UE::Json::Private
{
	// Both writers in this file ask a value for its kept text through this one call. A null result
	// means there is none, and the callers then convert with AsNumber or AsString.
	struct FJsonValueText
	{
		static const FString* Get(const FJsonValue& Value) { return Value.GetWrittenText(); }
	};

	namespace
	{
		// Declared ahead because the two container functions and WriteTree call each other.
		bool WriteTree(FJsonWriterBase& Writer, const FJsonValue* Value, const FString* Identifier, int32 Depth);

		// Depth is the level of this object, with the outermost container at 1. A false result
		// leaves the containers opened so far without their closing brackets, so the caller must
		// drop the text.
		bool WriteObjectBody(FJsonWriterBase& Writer, const FJsonObject& Object, const FString* Identifier, int32 Depth)
		{
			// A tree made in code can hold a cycle; the depth cap turns that into a failure, not a stack overflow.
			if (Depth > MaxNestingDepth)
			{
				return false;
			}
			if (Identifier) { Writer.WriteObjectStart(*Identifier); } else { Writer.WriteObjectStart(); }
			const auto End = Object.Values.end();
			// The iterator moves on inside the body, before the current pair is written, so the
			// map must not change during the walk.
			for (auto It = Object.Values.begin(); It != End;)
			{
				const auto& Pair = *It;
				// The next value's node is fetched while this one is written: the walk waits on memory.
				if (++It != End) { __builtin_prefetch(It->Value.Get()); }
				// Depth goes down unchanged because WriteTree adds one only for a nested
				// container. Scalars inside a container at the deepest allowed level are therefore
				// still written.
				if (!WriteTree(Writer, Pair.Value.Get(), &Pair.Key, Depth))
				{
					return false;
				}
			}
			Writer.WriteObjectEnd();
			return true;
		}

		bool WriteArrayBody(FJsonWriterBase& Writer, const TArray<TSharedPtr<FJsonValue>>& Array, const FString* Identifier, int32 Depth)
		{
			// An array exactly at MaxNestingDepth is still written; the next level down fails
			// before its bracket is added.
			if (Depth > MaxNestingDepth)
			{
				return false;
			}
			if (Identifier) { Writer.WriteArrayStart(*Identifier); } else { Writer.WriteArrayStart(); }
			for (int32 Index = 0; Index < Array.Num(); ++Index)
			{
				// Looks two elements ahead, and the bound keeps the index inside the array: with
				// five elements, indexes 0 to 2 prefetch 2 to 4, and the last two prefetch
				// nothing.
				if (Index + 2 < Array.Num()) { __builtin_prefetch(Array[Index + 2].Get()); }
				if (!WriteTree(Writer, Array[Index].Get(), nullptr, Depth))
				{
					return false;
				}
			}
			Writer.WriteArrayEnd();
			return true;
		}

		// A null Identifier means the value has no name, as for an array element. The type of
		// Value picks the writer's overload.
		template <typename ValueType>
		void WriteScalar(FJsonWriterBase& Writer, const FString* Identifier, const ValueType& Value)
		{
			if (Identifier) { Writer.WriteValue(*Identifier, Value); } else { Writer.WriteValue(Value); }
		}

		void WriteNullValue(FJsonWriterBase& Writer, const FString* Identifier)
		{
			if (Identifier) { Writer.WriteNull(*Identifier); } else { Writer.WriteNull(); }
		}

		void WriteNumber(FJsonWriterBase& Writer, const FJsonValue& Value, const FString* Identifier)
		{
			// A number string is written as its text, which must then be a JSON number; text that is not
			// would break the document, so it becomes null like any number JSON cannot hold.
			if (const FString* Text = FJsonValueText::Get(Value))
			{
				if (!IsJsonNumberText(*Text))
				{
					WriteNullValue(Writer, Identifier);
				}
				else if (Identifier)
				{
					Writer.WriteRawNumber(*Identifier, *Text);
				}
				else
				{
					Writer.WriteRawNumber(*Text);
				}
				return;
			}
			// With no kept text the number goes through a double.
			WriteScalar(Writer, Identifier, Value.AsNumber());
		}

		// Unlike number text, this needs no check first, since it is handed over as a string value
		// and not as raw output.
		void WriteString(FJsonWriterBase& Writer, const FJsonValue& Value, const FString* Identifier)
		{
			if (const FString* Text = FJsonValueText::Get(Value))
			{
				WriteScalar(Writer, Identifier, *Text);
				return;
			}
			WriteScalar(Writer, Identifier, Value.AsString());
		}

		// Depth counts the containers already open around this value. The result is false only
		// when a container is nested too deeply or the type matches no case; values that cannot be
		// read as an object become null and still count as success.
		bool WriteTree(FJsonWriterBase& Writer, const FJsonValue* Value, const FString* Identifier, int32 Depth)
		{
			// A missing value still writes null, so an array keeps its element count and a member
			// keeps its name.
			if (!Value)
			{
				WriteNullValue(Writer, Identifier);
				return true;
			}
			switch (Value->Type)
			{
			case EJson::None:
			case EJson::Null:
				WriteNullValue(Writer, Identifier);
				return true;
			case EJson::String:
				WriteString(Writer, *Value, Identifier);
				return true;
			case EJson::Number:
				WriteNumber(Writer, *Value, Identifier);
				return true;
			case EJson::Boolean:
				WriteScalar(Writer, Identifier, Value->AsBool());
				return true;
			case EJson::Array:
				return WriteArrayBody(Writer, Value->AsArray(), Identifier, Depth + 1);
			case EJson::Object:
			{
				const TSharedPtr<FJsonObject>* Object = nullptr;
				// The order matters: Object is still null when TryGetObject fails, and the short
				// circuit keeps it from being dereferenced then.
				if (!Value->TryGetObject(Object) || !Object->IsValid())
				{
					WriteNullValue(Writer, Identifier);
					return true;
				}
				return WriteObjectBody(Writer, **Object, Identifier, Depth + 1);
			}
			}
			// Reached only by a type no case handles; nothing has been written for the value.
			return false;
		}
	}

	// The root object is level 1, so an object inside an array inside it is written at level 3.
	bool WriteObject(FJsonWriterBase& Writer, const FJsonObject& Object)
	{
		return WriteObjectBody(Writer, Object, nullptr, 1);
	}

	bool WriteArray(FJsonWriterBase& Writer, const TArray<TSharedPtr<FJsonValue>>& Array)
	{
		return WriteArrayBody(Writer, Array, nullptr, 1);
	}

	// Starts at 0 because the value may be a scalar; a container here becomes level 1, as in
	// WriteObject and WriteArray. An empty Identifier means no name.
	bool WriteValue(FJsonWriterBase& Writer, const TSharedPtr<FJsonValue>& Value, const FString& Identifier)
	{
		return WriteTree(Writer, Value.Get(), Identifier.IsEmpty() ? nullptr : &Identifier, 0);
	}
}

// Writing condensed JSON straight to UTF-8.
namespace UE::Json::Private
{
	namespace
	{
		// The bytes are copied without escaping. Length leaves out the terminating zero.
		void AppendAscii(TArray<uint8>& Out, const char* Text, int32 Length)
		{
			Out.Append(reinterpret_cast<const uint8*>(Text), Length);
		}

		/** UTF-16 as UTF-8 (a lone surrogate as U+FFFD, as no UTF-8 can hold it), the JSON escapes applied. */
		void AppendUtf8String(TArray<uint8>& Out, const TCHAR* Char, int32 Length)
		{
			static const char HexDigits[] = "0123456789abcdef";
			const TCHAR* const End = Char + Length;
			// Most text is plain ASCII: one byte a unit.
			bool bPlain = true;
			// The scan stops at the first unit that needs escaping or more than one byte. An empty
			// string counts as plain and gives just the two quotes.
			for (const TCHAR* Scan = Char; Scan != End && bPlain; ++Scan) { bPlain = *Scan >= 0x20 && *Scan < 0x80 && *Scan != '"' && *Scan != '\\'; }
			if (bPlain)
			{
				const int32 At = Out.Num();
				Out.AddUninitialized(Length + 2);
				uint8* Write = Out.GetData() + At;
				*Write++ = '"';
				for (const TCHAR* Copy = Char; Copy != End; ++Copy) { *Write++ = (uint8)*Copy; }
				*Write = '"';
				return;
			}
			// At most three bytes a unit (a pair makes four of two), six for an escape, and the quotes.
			const int32 Start = Out.Num();
			// The writes below go through a raw pointer with no bounds check, so the worst case
			// must be reserved here, and Out must not grow again until the size is cut at the end.
			Out.AddUninitialized(Length * 6 + 2);
			uint8* Write = Out.GetData() + Start;
			*Write++ = '"';
			while (Char != End)
			{
				const uint32 Unit = *Char++;
				if (Unit >= 0x20 && Unit < 0x80 && Unit != '"' && Unit != '\\')
				{
					*Write++ = (uint8)Unit;
					continue;
				}
				if (Unit < 0x20 || Unit == '"' || Unit == '\\')
				{
					*Write++ = '\\';
					switch (Unit)
					{
					case '"': *Write++ = '"'; break;
					case '\\': *Write++ = '\\'; break;
					case '\b': *Write++ = 'b'; break;
					case '\f': *Write++ = 'f'; break;
					case '\n': *Write++ = 'n'; break;
					case '\r': *Write++ = 'r'; break;
					case '\t': *Write++ = 't'; break;
					default:
						*Write++ = 'u';
						*Write++ = '0';
						*Write++ = '0';
						*Write++ = (uint8)HexDigits[(Unit >> 4) & 0xF];
						*Write++ = (uint8)HexDigits[Unit & 0xF];
					}
					continue;
				}
				uint32 CodePoint = Unit;
				// The test against End comes before the read of the next unit, so a high surrogate
				// at the very end is treated as a lone one.
				if (Unit >= 0xD800 && Unit <= 0xDBFF && Char != End && *Char >= 0xDC00 && *Char <= 0xDFFF)
				{
					// Takes the second unit as well. For D83D DE00 this is 0x10000 + 0xF400 +
					// 0x200 = 0x1F600, written below as F0 9F 98 80.
					CodePoint = 0x10000 + ((Unit - 0xD800) << 10) + ((uint32)*Char++ - 0xDC00);
				}
				else if (Unit >= 0xD800 && Unit <= 0xDFFF)
				{
					CodePoint = 0xFFFD;
				}
				// The size of the code point picks two, three or four bytes: U+00E9 gives C3 A9,
				// and U+FFFD gives EF BF BD.
				if (CodePoint < 0x800)
				{
					*Write++ = (uint8)(0xC0 | (CodePoint >> 6));
					*Write++ = (uint8)(0x80 | (CodePoint & 0x3F));
				}
				else if (CodePoint < 0x10000)
				{
					*Write++ = (uint8)(0xE0 | (CodePoint >> 12));
					*Write++ = (uint8)(0x80 | ((CodePoint >> 6) & 0x3F));
					*Write++ = (uint8)(0x80 | (CodePoint & 0x3F));
				}
				else
				{
					*Write++ = (uint8)(0xF0 | (CodePoint >> 18));
					*Write++ = (uint8)(0x80 | ((CodePoint >> 12) & 0x3F));
					*Write++ = (uint8)(0x80 | ((CodePoint >> 6) & 0x3F));
					*Write++ = (uint8)(0x80 | (CodePoint & 0x3F));
				}
			}
			*Write++ = '"';
			// Cuts off the reserved bytes that were not used; false keeps the allocation for later
			// appends.
			Out.SetNum((int32)(Write - Out.GetData()), false);
		}

		/** Number text (ASCII by construction) as it is. */
		void AppendUtf8Number(TArray<uint8>& Out, const FString& Text)
		{
			// Taken before the array grows, so the digits land right after the bytes already
			// there.
			const int32 At = Out.Num();
			Out.AddUninitialized(Text.Len());
			for (int32 Index = 0; Index < Text.Len(); ++Index) { Out[At + Index] = (uint8)Text[Index]; }
		}
	}

	// Runs before each key and each value and decides on the comma. HasElement has one entry per
	// open container, true once something is in it. In {"a":1,"b":2} the key a marks the object, 1
	// only clears bAfterKey, and the key b finds the mark and adds the comma. At the root the
	// stack is empty and no comma is written.
	void FJsonUtf8Writer::BeforeValue()
	{
		if (bAfterKey)
		{
			bAfterKey = false;
			return;
		}
		if (HasElement.Num() > 0)
		{
			if (HasElement.Last()) { Out.Add(','); }
			HasElement.Last() = true;
		}
	}

	void FJsonUtf8Writer::Open(uint8 Bracket)
	{
		// Must come before the push below, because it marks the parent container, not the new one.
		BeforeValue();
		Out.Add(Bracket);
		HasElement.Add(false);
		// The bracket is already out at this point; the flag only makes the Value methods stop,
		// which also ends a walk around a cycle.
		if (HasElement.Num() > MaxNestingDepth) { bFailed = true; }
	}

	void FJsonUtf8Writer::BeginObject() { Open('{'); }
	void FJsonUtf8Writer::BeginArray() { Open('['); }

	// Nothing checks that the innermost container is an object, so callers must pair it with its
	// start. The parent was marked when this one opened, so its next item gets a comma.
	void FJsonUtf8Writer::EndObject()
	{
		Out.Add('}');
		HasElement.Pop();
	}

	void FJsonUtf8Writer::EndArray()
	{
		Out.Add(']');
		HasElement.Pop();
	}

	// One value must follow, since bAfterKey makes the next BeforeValue skip the comma.
	void FJsonUtf8Writer::Key(const TCHAR* Name, int32 Length)
	{
		BeforeValue();
		AppendUtf8String(Out, Name, Length);
		Out.Add(':');
		bAfterKey = true;
	}

	// Name must end in a zero and need no escaping, because it is copied between the quotes as it
	// is.
	void FJsonUtf8Writer::KeyAscii(const char* Name)
	{
		BeforeValue();
		Out.Add('"');
		AppendAscii(Out, Name, (int32)std::strlen(Name));
		Out.Add('"');
		Out.Add(':');
		bAfterKey = true;
	}

	// Leaves the writer as if an object had been opened and its first key written: the new entry
	// is already true and a value is due. Bytes must therefore hold both, such as {"a": with the
	// colon, and EndObject closes the object later.
	void FJsonUtf8Writer::KeyedObjectKey(TConstArrayView<uint8> Bytes)
	{
		BeforeValue();
		Out.Append(Bytes.GetData(), (int32)Bytes.Num());
		HasElement.Add(true);
		if (HasElement.Num() > MaxNestingDepth) { bFailed = true; }
		bAfterKey = true;
	}

	void FJsonUtf8Writer::String(const TCHAR* Value, int32 Length)
	{
		BeforeValue();
		AppendUtf8String(Out, Value, Length);
	}

	void FJsonUtf8Writer::NumberText(const FString& Text)
	{
		BeforeValue();
		// Text that is not a JSON number becomes null, the same choice WriteNumber makes for the
		// other writer.
		if (IsJsonNumberText(Text)) { AppendUtf8Number(Out, Text); }
		else { AppendAscii(Out, "null", 4); }
	}

	void FJsonUtf8Writer::Number(double Value)
	{
		BeforeValue();
		// The digits are formatted as an FString first and then narrowed to bytes.
		FString Text;
		AppendJsonNumber(Text, Value);
		AppendUtf8Number(Out, Text);
	}

	void FJsonUtf8Writer::Bool(bool bValue)
	{
		BeforeValue();
		if (bValue) { AppendAscii(Out, "true", 4); }
		else { AppendAscii(Out, "false", 5); }
	}

	void FJsonUtf8Writer::Null()
	{
		BeforeValue();
		AppendAscii(Out, "null", 4);
	}

	// Recurses through the overload for a single value. After a failure it returns without closing
	// the object, so the output stays unfinished.
	void FJsonUtf8Writer::Value(const FJsonObject& Tree)
	{
		BeginObject();
		for (const TPair<FString, TSharedPtr<FJsonValue>>& Pair : Tree.Values)
		{
			if (bFailed) { return; }
			Key(Pair.Key);
			Value(Pair.Value.Get());
		}
		EndObject();
	}

	void FJsonUtf8Writer::Value(const FJsonValue* Tree)
	{
		if (bFailed) { return; }
		// Writing null here also gives a key already written its value.
		if (!Tree || Tree->IsNull())
		{
			Null();
			return;
		}
		switch (Tree->Type)
		{
		case EJson::String:
			if (const FString* Text = FJsonValueText::Get(*Tree)) { String(*Text); }
			else { String(Tree->AsString()); }
			return;
		case EJson::Number:
			if (const FString* Written = FJsonValueText::Get(*Tree)) { NumberText(*Written); }
			else { Number(Tree->AsNumber()); }
			return;
		case EJson::Boolean:
			Bool(Tree->AsBool());
			return;
		case EJson::Array:
		{
			BeginArray();
			for (const TSharedPtr<FJsonValue>& Element : Tree->AsArray())
			{
				if (bFailed) { return; }
				Value(Element.Get());
			}
			EndArray();
			return;
		}
		case EJson::Object:
		{
			const TSharedPtr<FJsonObject>* Object = nullptr;
			if (!Tree->TryGetObject(Object) || !Object->IsValid())
			{
				Null();
				return;
			}
			Value(**Object);
			return;
		}
		// A type with no case fails the whole document, with nothing written for the value.
		default:
			bFailed = true;
		}
	}

	// When this returns false, Out may hold part of a document with open brackets, and the caller
	// must not use it.
	bool WriteObjectUtf8(const FJsonObject& Object, TArray<uint8>& Out)
	{
		FJsonUtf8Writer Writer(Out);
		Writer.Value(Object);
		return Writer.IsOk();
	}
}
