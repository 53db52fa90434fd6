#include "GLTFBinaryBuilder.h"

#include "Dom/JsonValue.h"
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

TArray<uint8> UE::GLTFExporter::Private::FGLTFBinaryBuilder::Finish(const TSharedRef<FJsonObject>& Document)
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
	TArray<uint8> File;
	File.Reserve(28 + Json.Num() + Buffer.Num());
	BinaryBuilder::AppendLittleEndian(File, 0x46546C67);
	BinaryBuilder::AppendLittleEndian(File, 2);
	BinaryBuilder::AppendLittleEndian(File, (uint32)(28 + Json.Num() + Buffer.Num()));
	BinaryBuilder::AppendLittleEndian(File, (uint32)Json.Num());
	BinaryBuilder::AppendLittleEndian(File, 0x4E4F534A);
	File.Append(Json);
	BinaryBuilder::AppendLittleEndian(File, (uint32)Buffer.Num());
	BinaryBuilder::AppendLittleEndian(File, 0x004E4942);
	File.Append(Buffer);
	return File;
}
