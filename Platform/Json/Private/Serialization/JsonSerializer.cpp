// Writing a value tree through a JSON writer.
#include "Serialization/JsonSerializer.h"

#include "Serialization/JsonNumberText.h"

#include "Containers/StringConv.h"

namespace UE::Json::Private
{
	struct FJsonValueText
	{
		static const FString* Get(const FJsonValue& Value) { return Value.GetWrittenText(); }
	};

	namespace
	{
		bool WriteTree(FJsonWriterBase& Writer, const FJsonValue* Value, const FString* Identifier, int32 Depth);

		bool WriteObjectBody(FJsonWriterBase& Writer, const FJsonObject& Object, const FString* Identifier, int32 Depth)
		{
			// A tree made in code can hold a cycle; the depth cap turns that into a failure, not a stack overflow.
			if (Depth > MaxNestingDepth)
			{
				return false;
			}
			if (Identifier) { Writer.WriteObjectStart(*Identifier); } else { Writer.WriteObjectStart(); }
			const auto End = Object.Values.end();
			for (auto It = Object.Values.begin(); It != End;)
			{
				const auto& Pair = *It;
				// The next value's node is fetched while this one is written: the walk waits on memory.
				if (++It != End) { __builtin_prefetch(It->Value.Get()); }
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
			if (Depth > MaxNestingDepth)
			{
				return false;
			}
			if (Identifier) { Writer.WriteArrayStart(*Identifier); } else { Writer.WriteArrayStart(); }
			for (int32 Index = 0; Index < Array.Num(); ++Index)
			{
				if (Index + 2 < Array.Num()) { __builtin_prefetch(Array[Index + 2].Get()); }
				if (!WriteTree(Writer, Array[Index].Get(), nullptr, Depth))
				{
					return false;
				}
			}
			Writer.WriteArrayEnd();
			return true;
		}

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
			WriteScalar(Writer, Identifier, Value.AsNumber());
		}

		void WriteString(FJsonWriterBase& Writer, const FJsonValue& Value, const FString* Identifier)
		{
			if (const FString* Text = FJsonValueText::Get(Value))
			{
				WriteScalar(Writer, Identifier, *Text);
				return;
			}
			WriteScalar(Writer, Identifier, Value.AsString());
		}

		bool WriteTree(FJsonWriterBase& Writer, const FJsonValue* Value, const FString* Identifier, int32 Depth)
		{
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
				if (!Value->TryGetObject(Object) || !Object->IsValid())
				{
					WriteNullValue(Writer, Identifier);
					return true;
				}
				return WriteObjectBody(Writer, **Object, Identifier, Depth + 1);
			}
			}
			return false;
		}
	}

	bool WriteObject(FJsonWriterBase& Writer, const FJsonObject& Object)
	{
		return WriteObjectBody(Writer, Object, nullptr, 1);
	}

	bool WriteArray(FJsonWriterBase& Writer, const TArray<TSharedPtr<FJsonValue>>& Array)
	{
		return WriteArrayBody(Writer, Array, nullptr, 1);
	}

	bool WriteValue(FJsonWriterBase& Writer, const TSharedPtr<FJsonValue>& Value, const FString& Identifier)
	{
		return WriteTree(Writer, Value.Get(), Identifier.IsEmpty() ? nullptr : &Identifier, 0);
	}
}

// Writing a value tree straight to condensed UTF-8.
namespace UE::Json::Private
{
	namespace
	{
		void AppendUtf8Ascii(TArray<uint8>& Out, const char* Text, int32 Length)
		{
			Out.Append(reinterpret_cast<const uint8*>(Text), Length);
		}

		/** UTF-16 as UTF-8 (a lone surrogate as U+FFFD, as no UTF-8 can hold it), the JSON escapes applied. */
		void AppendUtf8String(TArray<uint8>& Out, const FString& Value)
		{
			static const char HexDigits[] = "0123456789abcdef";
			const TCHAR* Char = *Value;
			const TCHAR* const End = Char + Value.Len();
			Out.Reserve(Out.Num() + Value.Len() + 2);
			Out.Add('"');
			while (Char != End)
			{
				// Runs that need no escape are converted whole.
				const TCHAR* Run = Char;
				while (Char != End && *Char >= 0x20 && *Char != TEXT('"') && *Char != TEXT('\\')) { ++Char; }
				if (Char != Run)
				{
					const std::string Bytes = UE::Core::Private::Utf16ToUtf8(Run, (int32)(Char - Run));
					Out.Append(reinterpret_cast<const uint8*>(Bytes.data()), (int32)Bytes.size());
				}
				if (Char == End) { break; }
				const uint32 Unit = *Char++;
				char Escape[6] = {'\\', 0, 0, 0, 0, 0};
				int32 Length = 2;
				switch (Unit)
				{
				case '"': Escape[1] = '"'; break;
				case '\\': Escape[1] = '\\'; break;
				case '\b': Escape[1] = 'b'; break;
				case '\f': Escape[1] = 'f'; break;
				case '\n': Escape[1] = 'n'; break;
				case '\r': Escape[1] = 'r'; break;
				case '\t': Escape[1] = 't'; break;
				default:
					Escape[1] = 'u';
					Escape[2] = '0';
					Escape[3] = '0';
					Escape[4] = HexDigits[(Unit >> 4) & 0xF];
					Escape[5] = HexDigits[Unit & 0xF];
					Length = 6;
				}
				AppendUtf8Ascii(Out, Escape, Length);
			}
			Out.Add('"');
		}

		/** Number text (ASCII by construction) as it is. */
		void AppendUtf8Number(TArray<uint8>& Out, const FString& Text)
		{
			const int32 At = Out.Num();
			Out.AddUninitialized(Text.Len());
			for (int32 Index = 0; Index < Text.Len(); ++Index) { Out[At + Index] = (uint8)Text[Index]; }
		}

		bool WriteUtf8Tree(TArray<uint8>& Out, const FJsonValue* Value, int32 Depth);

		bool WriteUtf8Object(TArray<uint8>& Out, const FJsonObject& Object, int32 Depth)
		{
			if (Depth > MaxNestingDepth) { return false; }
			Out.Add('{');
			bool bFirst = true;
			for (const TPair<FString, TSharedPtr<FJsonValue>>& Pair : Object.Values)
			{
				if (!bFirst) { Out.Add(','); }
				bFirst = false;
				AppendUtf8String(Out, Pair.Key);
				Out.Add(':');
				if (!WriteUtf8Tree(Out, Pair.Value.Get(), Depth)) { return false; }
			}
			Out.Add('}');
			return true;
		}

		bool WriteUtf8Tree(TArray<uint8>& Out, const FJsonValue* Value, int32 Depth)
		{
			if (!Value || Value->IsNull())
			{
				AppendUtf8Ascii(Out, "null", 4);
				return true;
			}
			switch (Value->Type)
			{
			case EJson::String:
				if (const FString* Text = FJsonValueText::Get(*Value)) { AppendUtf8String(Out, *Text); }
				else { AppendUtf8String(Out, Value->AsString()); }
				return true;
			case EJson::Number:
			{
				FString Text;
				if (const FString* Written = FJsonValueText::Get(*Value)) { Text = IsJsonNumberText(*Written) ? *Written : FString(TEXT("null")); }
				else { AppendJsonNumber(Text, Value->AsNumber()); }
				AppendUtf8Number(Out, Text);
				return true;
			}
			case EJson::Boolean:
				if (Value->AsBool()) { AppendUtf8Ascii(Out, "true", 4); }
				else { AppendUtf8Ascii(Out, "false", 5); }
				return true;
			case EJson::Array:
			{
				if (Depth + 1 > MaxNestingDepth) { return false; }
				Out.Add('[');
				const TArray<TSharedPtr<FJsonValue>>& Array = Value->AsArray();
				for (int32 Index = 0; Index < Array.Num(); ++Index)
				{
					if (Index > 0) { Out.Add(','); }
					if (!WriteUtf8Tree(Out, Array[Index].Get(), Depth + 1)) { return false; }
				}
				Out.Add(']');
				return true;
			}
			case EJson::Object:
			{
				const TSharedPtr<FJsonObject>* Object = nullptr;
				if (!Value->TryGetObject(Object) || !Object->IsValid())
				{
					AppendUtf8Ascii(Out, "null", 4);
					return true;
				}
				return WriteUtf8Object(Out, **Object, Depth + 1);
			}
			default:
				return false;
			}
		}
	}

	bool WriteObjectUtf8(const FJsonObject& Object, TArray<uint8>& Out)
	{
		return WriteUtf8Object(Out, Object, 1);
	}
}
