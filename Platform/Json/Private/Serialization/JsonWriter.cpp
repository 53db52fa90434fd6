/*
 * Appends JSON text to a caller's FString and checks that the calls come in a legal order. Stack
 * holds the kinds of the open containers and Previous the last token written; together they decide
 * whether a comma is due and whether a name or a bare value may come next. Named calls go through
 * WriteIdentifier, unnamed ones through BeginValue, and Layout supplies the line breaks, tabs and
 * spaces around them. The methods ending in Only write just the value, so the comma, name and
 * spacing must already be in place.
 */
#include "Serialization/JsonWriter.h"

#include "Serialization/JsonNumberText.h"

namespace UE::Json::Private
{
	// The writer keeps the pointer, so the string must outlive it. Text already in the string is
	// dropped.
	FJsonWriterBase::FJsonWriterBase(FString* InStream, int32 InitialIndentLevel, const FJsonLayout& InLayout)
		: Stream(InStream)
		, Layout(InLayout)
		, IndentLevel(InitialIndentLevel)
	{
		check(Stream != nullptr);
		Stream->Reset();
	}

	void FJsonWriterBase::WriteCommaIfNeeded()
	{
		// A comma is due only after a finished value or a closed container, not after an opening
		// bracket or a name.
		if (Previous != EToken::None && Previous != EToken::CurlyOpen && Previous != EToken::SquareOpen && Previous != EToken::Identifier)
		{
			Stream->AppendChar(TEXT(','));
		}
	}

	void FJsonWriterBase::WriteIdentifier(const FString& Identifier)
	{
		// Stops a name at the root, inside an array, or straight after another name.
		checkf(Stack.Num() > 0 && Stack.Top() == EJson::Object && Previous != EToken::Identifier,
			TEXT("A named JSON member (%s) can only be written inside an object"), *Identifier);
		WriteCommaIfNeeded();
		Layout.WriteLineTerminator(*Stream);
		Layout.WriteTabs(*Stream, IndentLevel);
		AppendJsonString(*Stream, Identifier);
		Stream->AppendChar(TEXT(':'));
		Previous = EToken::Identifier;
	}

	void FJsonWriterBase::BeginValue()
	{
		// WriteIdentifier has already written the comma, line break and tabs, so only the space
		// after the colon is left.
		if (Previous == EToken::Identifier)
		{
			Layout.WriteSpace(*Stream);
			return;
		}
		// With nothing open, Previous must still be None, so a second root value fails the check,
		// as does a value without a name inside an object.
		checkf(Stack.Num() == 0 ? Previous == EToken::None : Stack.Top() == EJson::Array,
			TEXT("A JSON value without a name can only be written inside an array or as the whole document"));
		if (Stack.Num() > 0)
		{
			WriteCommaIfNeeded();
			Layout.WriteLineTerminator(*Stream);
			Layout.WriteTabs(*Stream, IndentLevel);
		}
	}

	void FJsonWriterBase::BeginUnnamedContainer(EJson Kind)
	{
		// After a name an array opens on the same line and an object on the next, as the engine lays them out.
		if (Previous == EToken::Identifier && Kind == EJson::Object)
		{
			Layout.WriteLineTerminator(*Stream);
			Layout.WriteTabs(*Stream, IndentLevel);
			return;
		}
		BeginValue();
	}

	// The level rises after the bracket, so the contents sit one step deeper. Setting Previous to
	// the opening token keeps a comma away from the first item.
	void FJsonWriterBase::OpenContainer(TCHAR Bracket, EJson Kind)
	{
		Stream->AppendChar(Bracket);
		++IndentLevel;
		Stack.Push(Kind);
		Previous = Kind == EJson::Object ? EToken::CurlyOpen : EToken::SquareOpen;
	}

	void FJsonWriterBase::WriteObjectStart()
	{
		BeginUnnamedContainer(EJson::Object);
		OpenContainer(TEXT('{'), EJson::Object);
	}

	void FJsonWriterBase::WriteObjectStart(const FString& Identifier)
	{
		WriteIdentifier(Identifier);
		BeginUnnamedContainer(EJson::Object);
		OpenContainer(TEXT('{'), EJson::Object);
	}

	void FJsonWriterBase::WriteObjectEnd()
	{
		checkf(Stack.Num() > 0 && Stack.Top() == EJson::Object && Previous != EToken::Identifier,
			TEXT("WriteObjectEnd without an open object"));
		// Lowered before the tabs are written, so the brace lines up with the members of the
		// parent. An empty object gets the line break too, unlike an empty array.
		--IndentLevel;
		Layout.WriteLineTerminator(*Stream);
		Layout.WriteTabs(*Stream, IndentLevel);
		Stream->AppendChar(TEXT('}'));
		Stack.Pop();
		Previous = EToken::CurlyClose;
	}

	void FJsonWriterBase::WriteArrayStart()
	{
		BeginUnnamedContainer(EJson::Array);
		OpenContainer(TEXT('['), EJson::Array);
	}

	void FJsonWriterBase::WriteArrayStart(const FString& Identifier)
	{
		WriteIdentifier(Identifier);
		Layout.WriteSpace(*Stream);
		OpenContainer(TEXT('['), EJson::Array);
	}

	void FJsonWriterBase::WriteArrayEnd()
	{
		// No test for a dangling name is needed here, since names are only accepted inside
		// objects.
		checkf(Stack.Num() > 0 && Stack.Top() == EJson::Array, TEXT("WriteArrayEnd without an open array"));
		--IndentLevel;
		// An empty array stays on one line as []; otherwise the bracket goes on its own line.
		if (Previous != EToken::SquareOpen)
		{
			Layout.WriteLineTerminator(*Stream);
			Layout.WriteTabs(*Stream, IndentLevel);
		}
		Stream->AppendChar(TEXT(']'));
		Stack.Pop();
		Previous = EToken::SquareClose;
	}

	void FJsonWriterBase::WriteNull()
	{
		BeginValue();
		Stream->Append(TEXT("null"));
		Previous = EToken::ShortValue;
	}

	void FJsonWriterBase::WriteNull(const FString& Identifier)
	{
		WriteIdentifier(Identifier);
		Layout.WriteSpace(*Stream);
		Stream->Append(TEXT("null"));
		Previous = EToken::ShortValue;
	}

	// Leaves Previous at Identifier, so a value or container must come next.
	void FJsonWriterBase::WriteIdentifierPrefix(const FString& Identifier)
	{
		WriteIdentifier(Identifier);
	}

	// Text is neither checked nor escaped, so the caller must make sure it is a JSON number, as
	// WriteNumber does in the serializer.
	void FJsonWriterBase::WriteRawNumber(const FString& Text)
	{
		BeginValue();
		Stream->Append(Text);
		Previous = EToken::ShortValue;
	}

	void FJsonWriterBase::WriteRawNumber(const FString& Identifier, const FString& Text)
	{
		WriteIdentifier(Identifier);
		Layout.WriteSpace(*Stream);
		Stream->Append(Text);
		Previous = EToken::ShortValue;
	}

	// Writes nothing and closes nothing; it reports whether every container was ended and no name
	// lacks a value. It is also true when nothing was written.
	bool FJsonWriterBase::Close()
	{
		return Stack.Num() == 0 && Previous != EToken::Identifier;
	}

	// Setting Previous is what gives the next item its comma.
	void FJsonWriterBase::WriteBoolOnly(bool bValue)
	{
		Stream->Append(bValue ? TEXT("true") : TEXT("false"));
		Previous = EToken::ShortValue;
	}

	// Kept apart from the double version because an int64 such as 9007199254740993 does not
	// survive conversion to double.
	void FJsonWriterBase::WriteSignedOnly(int64 Value)
	{
		AppendJsonNumber(*Stream, Value);
		Previous = EToken::ShortValue;
	}

	void FJsonWriterBase::WriteUnsignedOnly(uint64 Value)
	{
		AppendJsonNumber(*Stream, Value);
		Previous = EToken::ShortValue;
	}

	// Passed on as a float, since widening 0.1f to double first would expose digits such as
	// 0.10000000149.
	void FJsonWriterBase::WriteFloatOnly(float Value)
	{
		AppendJsonNumber(*Stream, Value);
		Previous = EToken::ShortValue;
	}

	void FJsonWriterBase::WriteDoubleOnly(double Value)
	{
		AppendJsonNumber(*Stream, Value);
		Previous = EToken::ShortValue;
	}

	void FJsonWriterBase::WriteStringOnly(const FString& Value)
	{
		AppendJsonString(*Stream, Value);
		Previous = EToken::ShortValue;
	}
}
