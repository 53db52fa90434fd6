// Feeds arbitrary text to the JSON reader, as UTF-8 or as UTF-16 and with numbers kept as text or
// not (the first byte says which). Whatever it reads must write out as text that reads back into
// the same tree and writes out the same again.
#include "CoreMinimal.h"
#include "Serialization/JsonSerializer.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace
{
	FString FuzzJsonWrite(const TSharedPtr<FJsonValue>& Value)
	{
		FString Text;
		const TSharedRef<TJsonWriter<TCHAR, TCondensedJsonPrintPolicy<TCHAR>>> Writer = TJsonWriterFactory<TCHAR, TCondensedJsonPrintPolicy<TCHAR>>::Create(&Text);
		if (!FJsonSerializer::Serialize(Value, FString(), Writer))
		{
			std::fprintf(stderr, "a tree the reader made cannot be written\n");
			std::abort();
		}
		return Text;
	}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
	if (Size == 0)
	{
		return 0;
	}
	const uint8 Mode = Data[0];
	++Data;
	--Size;
	FString Text;
	if ((Mode & 1) != 0)
	{
		TArray<TCHAR> Units;
		Units.SetNumUninitialized((int32)(Size / 2));
		if (Units.Num() > 0)
		{
			std::memcpy(Units.GetData(), Data, (Size / 2) * sizeof(TCHAR));
		}
		Text = FString(Units.Num(), Units.GetData());
	}
	else
	{
		const FUTF8ToTCHAR Wide(reinterpret_cast<const ANSICHAR*>(Data), (int32)Size);
		Text = FString(Wide.Length(), Wide.Get());
	}
	const FJsonSerializer::EFlags Flags = (Mode & 2) != 0 ? FJsonSerializer::EFlags::StoreNumbersAsStrings : FJsonSerializer::EFlags::None;

	TSharedPtr<FJsonValue> First;
	if (!FJsonSerializer::Deserialize(TJsonReaderFactory<TCHAR>::Create(Text), First, Flags))
	{
		return 0;
	}
	const FString Written = FuzzJsonWrite(First);
	TSharedPtr<FJsonValue> Second;
	const TSharedRef<TJsonReader<TCHAR>> Reader = TJsonReaderFactory<TCHAR>::Create(Written);
	if (!FJsonSerializer::Deserialize(Reader, Second, Flags))
	{
		std::fprintf(stderr, "the written text does not read: %s\n%s\n", TCHAR_TO_UTF8(*Reader->GetErrorMessage()), TCHAR_TO_UTF8(*Written));
		std::abort();
	}
	if (!FJsonValue::CompareEqual(*First, *Second) || !FuzzJsonWrite(Second).Equals(Written, ESearchCase::CaseSensitive))
	{
		std::fprintf(stderr, "the written text reads as another tree:\n%s\n", TCHAR_TO_UTF8(*Written));
		std::abort();
	}
	return 0;
}
