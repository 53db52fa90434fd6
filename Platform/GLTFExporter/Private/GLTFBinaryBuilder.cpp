#include "GLTFBinaryBuilder.h"

#include "Dom/JsonValue.h"
#include "HAL/FileManager.h"
#include "Serialization/Archive.h"
#include "Policies/CondensedJsonPrintPolicy.h"
#include "Serialization/JsonSerializer.h"
#include "Serialization/JsonWriter.h"

namespace UE::GLTFExporter::Private::BinaryBuilder
{
	TArray<TSharedPtr<FJsonValue>> Numbers(const TArray<double>& Values)
	{
		TArray<TSharedPtr<FJsonValue>> Out;
		for (const double Value : Values) { Out.Add(MakeShared<FJsonValueNumber>(Value)); }
		return Out;
	}

	void AppendLittleEndian(TArray<uint8>& Out, uint32 Value)
	{
		for (int32 Shift = 0; Shift < 32; Shift += 8) { Out.Add((uint8)((Value >> Shift) & 0xFF)); }
	}
}

int32 UE::GLTFExporter::Private::FGLTFBinaryBuilder::AddBufferView(const void* Data, int64 NumBytes, int32 Target)
{
	while (Buffer.Num() % 4 != 0) { Buffer.Add(0); }
	const int64 Offset = Buffer.Num();
	Buffer.Append(static_cast<const uint8*>(Data), NumBytes);
	const TSharedRef<FJsonObject> View = MakeShared<FJsonObject>();
	View->SetNumberField(TEXT("buffer"), 0);
	View->SetNumberField(TEXT("byteOffset"), (double)Offset);
	View->SetNumberField(TEXT("byteLength"), (double)NumBytes);
	if (Target != 0) { View->SetNumberField(TEXT("target"), Target); }
	BufferViews.Add(MakeShared<FJsonValueObject>(View));
	return BufferViews.Num() - 1;
}

int32 UE::GLTFExporter::Private::FGLTFBinaryBuilder::AddAccessor(int32 BufferView, int32 ComponentType, int32 Count, const TCHAR* Type,
	const TArray<double>* Min, const TArray<double>* Max)
{
	const TSharedRef<FJsonObject> Accessor = MakeShared<FJsonObject>();
	Accessor->SetNumberField(TEXT("bufferView"), BufferView);
	Accessor->SetNumberField(TEXT("componentType"), ComponentType);
	Accessor->SetNumberField(TEXT("count"), Count);
	Accessor->SetStringField(TEXT("type"), Type);
	if (Min) { Accessor->SetArrayField(TEXT("min"), BinaryBuilder::Numbers(*Min)); }
	if (Max) { Accessor->SetArrayField(TEXT("max"), BinaryBuilder::Numbers(*Max)); }
	Accessors.Add(MakeShared<FJsonValueObject>(Accessor));
	return Accessors.Num() - 1;
}

bool UE::GLTFExporter::Private::FGLTFBinaryBuilder::WriteFile(const TSharedRef<FJsonObject>& Document, const FString& FilePath)
{
	while (Buffer.Num() % 4 != 0) { Buffer.Add(0); }
	const TSharedRef<FJsonObject> TheBuffer = MakeShared<FJsonObject>();
	TheBuffer->SetNumberField(TEXT("byteLength"), Buffer.Num());
	Document->SetArrayField(TEXT("accessors"), Accessors);
	Document->SetArrayField(TEXT("bufferViews"), BufferViews);
	Document->SetArrayField(TEXT("buffers"), {MakeShared<FJsonValueObject>(TheBuffer)});

	FString Text;
	FJsonSerializer::Serialize(Document, TJsonWriterFactory<TCHAR, TCondensedJsonPrintPolicy<TCHAR>>::Create(&Text));
	const FTCHARToUTF8 Utf8(*Text);
	TArray<uint8> Json(reinterpret_cast<const uint8*>(Utf8.Get()), Utf8.Length());
	while (Json.Num() % 4 != 0) { Json.Add(' '); }

	// Header, then the JSON chunk and the BIN chunk, each a length and a type before its bytes.
	TArray<uint8> Header;
	BinaryBuilder::AppendLittleEndian(Header, 0x46546C67);
	BinaryBuilder::AppendLittleEndian(Header, 2);
	BinaryBuilder::AppendLittleEndian(Header, (uint32)(28 + Json.Num() + Buffer.Num()));
	BinaryBuilder::AppendLittleEndian(Header, (uint32)Json.Num());
	BinaryBuilder::AppendLittleEndian(Header, 0x4E4F534A);
	TArray<uint8> BinHeader;
	BinaryBuilder::AppendLittleEndian(BinHeader, (uint32)Buffer.Num());
	BinaryBuilder::AppendLittleEndian(BinHeader, 0x004E4942);
	TUniquePtr<FArchive> Writer(IFileManager::Get().CreateFileWriter(*FilePath));
	if (!Writer) { return false; }
	for (TArray<uint8>* Piece : {&Header, &Json, &BinHeader, &Buffer}) { Writer->Serialize(Piece->GetData(), Piece->Num()); }
	return Writer->Close();
}
