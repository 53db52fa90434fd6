// TJsonWriter: writes JSON text token by token into a string, laid out by a print policy.
#pragma once

#include <type_traits>
#include "CoreMinimal.h"
#include "Serialization/JsonTypes.h"
#include "Policies/PrettyJsonPrintPolicy.h"

namespace UE::Json::Private
{
	/** The layout hooks of a print policy, taken once so that the writer itself needs no template. */
	struct FJsonLayout
	{
		void (*WriteLineTerminator)(FString&);
		void (*WriteTabs)(FString&, int32);
		void (*WriteSpace)(FString&);
	};

	template <typename T> struct TIsJsonArray : std::false_type {};
	template <typename T, typename A> struct TIsJsonArray<TArray<T, A>> : std::true_type {};

	/** The writer's work for every print policy. Misuse (a value with no name inside an object) is a programmer error. */
	class JSON_API FJsonWriterBase
	{
	public:
		virtual ~FJsonWriterBase() = default;
		FJsonWriterBase(const FJsonWriterBase&) = delete;
		FJsonWriterBase& operator=(const FJsonWriterBase&) = delete;

		void WriteObjectStart();
		void WriteObjectStart(const FString& Identifier);
		void WriteObjectEnd();
		void WriteArrayStart();
		void WriteArrayStart(const FString& Identifier);
		void WriteArrayEnd();

		/** A value inside an array, or the whole document. */
		template <class FValue>
		void WriteValue(const FValue& Value)
		{
			BeginValue();
			WriteValueOnly(Value);
		}
		/** A named member of the current object. */
		template <class FValue>
		void WriteValue(const FString& Identifier, const FValue& Value)
		{
			WriteIdentifier(Identifier);
			Layout.WriteSpace(*Stream);
			WriteValueOnly(Value);
		}
		void WriteNull();
		void WriteNull(const FString& Identifier);
		/** Names the next member; the next object, array or value written is its value. */
		void WriteIdentifierPrefix(const FString& Identifier);

		/** True when a whole document (or nothing) has been written. */
		bool Close();
		int32 GetIndentLevel() const { return IndentLevel; }

		/** Number text that is already valid JSON, written as it is (the stand-in's number strings). */
		void WriteRawNumber(const FString& Text);
		void WriteRawNumber(const FString& Identifier, const FString& Text);

	protected:
		FJsonWriterBase(FString* InStream, int32 InitialIndentLevel, const FJsonLayout& InLayout);

	private:
		enum class EToken : uint8 { None, CurlyOpen, CurlyClose, SquareOpen, SquareClose, Identifier, ShortValue };

		template <class FValue>
		void WriteValueOnly(const FValue& Value)
		{
			using ValueType = std::decay_t<FValue>;
			if constexpr (std::is_same_v<ValueType, bool>) { WriteBoolOnly(Value); }
			else if constexpr (std::is_integral_v<ValueType> && std::is_signed_v<ValueType>) { WriteSignedOnly((int64)Value); }
			else if constexpr (std::is_integral_v<ValueType>) { WriteUnsignedOnly((uint64)Value); }
			else if constexpr (std::is_same_v<ValueType, float>) { WriteFloatOnly(Value); }
			else if constexpr (std::is_floating_point_v<ValueType>) { WriteDoubleOnly((double)Value); }
			else if constexpr (TIsJsonArray<ValueType>::value)
			{
				OpenContainer(TEXT('['), EJson::Array);
				for (const auto& Element : Value) { WriteValue(Element); }
				WriteArrayEnd();
			}
			else if constexpr (std::is_same_v<ValueType, FString>) { WriteStringOnly(Value); }
			else { WriteStringOnly(FString(Value)); }
		}

		void WriteIdentifier(const FString& Identifier);
		void BeginValue();
		void BeginUnnamedContainer(EJson Kind);
		void OpenContainer(TCHAR Bracket, EJson Kind);
		void WriteCommaIfNeeded();
		void WriteBoolOnly(bool bValue);
		void WriteSignedOnly(int64 Value);
		void WriteUnsignedOnly(uint64 Value);
		void WriteFloatOnly(float Value);
		void WriteDoubleOnly(double Value);
		void WriteStringOnly(const FString& Value);

		FString* Stream;
		FJsonLayout Layout;
		TArray<EJson> Stack;
		EToken Previous = EToken::None;
		int32 IndentLevel = 0;
	};
}

/** Writes JSON into the string it was created with (emptied first); the text is complete once Close() is true. */
template <class CharType = TCHAR, class PrintPolicy = TPrettyJsonPrintPolicy<CharType>>
class TJsonWriter : public UE::Json::Private::FJsonWriterBase
{
	static_assert(std::is_same_v<CharType, TCHAR>, "The JSON writers write TCHAR text");

public:
	static TSharedRef<TJsonWriter> Create(FString* const InStream, int32 InitialIndentLevel = 0)
	{
		return MakeShareable(new TJsonWriter(InStream, InitialIndentLevel));
	}

protected:
	TJsonWriter(FString* const InStream, int32 InitialIndentLevel)
		: FJsonWriterBase(InStream, InitialIndentLevel,
			UE::Json::Private::FJsonLayout{&PrintPolicy::WriteLineTerminator, &PrintPolicy::WriteTabs, &PrintPolicy::WriteSpace})
	{
	}
};

/** Makes JSON writers. */
template <class CharType = TCHAR, class PrintPolicy = TPrettyJsonPrintPolicy<CharType>>
class TJsonWriterFactory
{
public:
	static TSharedRef<TJsonWriter<CharType, PrintPolicy>> Create(FString* const Stream, int32 InitialIndentLevel = 0)
	{
		return TJsonWriter<CharType, PrintPolicy>::Create(Stream, InitialIndentLevel);
	}
};
