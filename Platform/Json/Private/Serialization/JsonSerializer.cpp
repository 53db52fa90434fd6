// Writing a value tree through a JSON writer.
#include "Serialization/JsonSerializer.h"

#include "Serialization/JsonNumberText.h"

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
