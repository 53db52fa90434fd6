/*
 * Builds the binary half of a GLB file in two phases. While the caller adds views and accessors,
 * only offsets, JSON descriptions and either a copy of the bytes or a callback are kept. Writing
 * then puts those descriptions into the document, fixes all lengths up front and streams the views
 * in the order they were added, through a sink that batches small writes. The announced offsets
 * and sizes must match what is streamed, so each view is checked as it passes.
 */
#include "GLTFBinaryBuilder.h"

#include "Dom/JsonValue.h"
#include "HAL/FileManager.h"
#include "Serialization/Archive.h"
#include "Policies/CondensedJsonPrintPolicy.h"
#include "Serialization/JsonSerializer.h"
#include "Serialization/JsonWriter.h"

namespace UE::GLTFExporter::Private::BinaryBuilder
{
	/** What a sink gathers before it writes. */
	constexpr int32 BlockBytes = 256 * 1024;

	TArray<TSharedPtr<FJsonValue>> Numbers(const TArray<double>& Values)
	{
		TArray<TSharedPtr<FJsonValue>> Out;
		for (const double Value : Values) { Out.Add(MakeShared<FJsonValueNumber>(Value)); }
		return Out;
	}

	void AppendLittleEndian(TArray<uint8>& Out, uint32 Value)
	{
		// Lowest byte first whatever the host's byte order: 28 becomes 1C 00 00 00.
		for (int32 Shift = 0; Shift < 32; Shift += 8) { Out.Add((uint8)((Value >> Shift) & 0xFF)); }
	}

	int64 AlignedTo4(int64 Offset) { return (Offset + 3) & ~int64(3); }

	void WriteZeros(FGLTFByteSink& Out, int64 Count)
	{
		// Typed as uint8 because Add writes sizeof(T) bytes; a plain 0 would write four.
		const uint8 Zero = 0;
		for (int64 Index = 0; Index < Count; ++Index) { Out.Add(Zero); }
	}
}

void UE::GLTFExporter::Private::FGLTFByteSink::Append(const void* Data, int64 NumBytes)
{
	// Counted before buffering, so Written() includes bytes still waiting in Block.
	Count += NumBytes;
	// What is gathered goes out first, which keeps the order when a large piece bypasses the block
	// below.
	if (Block.Num() + NumBytes > BinaryBuilder::BlockBytes) { Flush(); }
	if (NumBytes >= BinaryBuilder::BlockBytes)
	{
		Archive.Serialize(const_cast<void*>(Data), NumBytes);
		return;
	}
	if (Block.Max() < BinaryBuilder::BlockBytes) { Block.Reserve(BinaryBuilder::BlockBytes); }
	Block.Append(static_cast<const uint8*>(Data), (int32)NumBytes);
}

void UE::GLTFExporter::Private::FGLTFByteSink::Flush()
{
	if (Block.IsEmpty()) { return; }
	Archive.Serialize(Block.GetData(), Block.Num());
	// Reset keeps the allocation for the next block.
	Block.Reset();
}

int32 UE::GLTFExporter::Private::FGLTFBinaryBuilder::AddView(int64 NumBytes, int32 Target, FView&& View)
{
	// With Length 10 and 6 new bytes, the view starts at 12 and Length becomes 18. The gap is only
	// implied here; WriteFile fills it.
	View.Offset = BinaryBuilder::AlignedTo4(Length);
	View.NumBytes = NumBytes;
	Length = View.Offset + NumBytes;
	const TSharedRef<FJsonObject> Json = MakeShared<FJsonObject>();
	Json->SetNumberField(TEXT("buffer"), 0);
	Json->SetNumberField(TEXT("byteOffset"), (double)View.Offset);
	Json->SetNumberField(TEXT("byteLength"), (double)NumBytes);
	if (Target != 0) { Json->SetNumberField(TEXT("target"), Target); }
	Views.Add(MoveTemp(View));
	BufferViews.Add(MakeShared<FJsonValueObject>(Json));
	return BufferViews.Num() - 1;
}

int32 UE::GLTFExporter::Private::FGLTFBinaryBuilder::AddBufferView(const void* Data, int64 NumBytes, int32 Target)
{
	FView View;
	View.Bytes.Append(static_cast<const uint8*>(Data), NumBytes);
	return AddView(NumBytes, Target, MoveTemp(View));
}

int32 UE::GLTFExporter::Private::FGLTFBinaryBuilder::AddBufferView(int64 NumBytes, int32 Target, FWriteView Write)
{
	FView View;
	View.Write = MoveTemp(Write);
	return AddView(NumBytes, Target, MoveTemp(View));
}

int32 UE::GLTFExporter::Private::FGLTFBinaryBuilder::AddAccessor(int32 BufferView, int32 ComponentType, int32 Count, const TCHAR* Type,
	const TArray<double>* Min, const TArray<double>* Max)
{
	const TSharedRef<FJsonObject> Accessor = MakeShared<FJsonObject>();
	// No byteOffset is written, so the accessor starts at the view's first byte. Count is not
	// checked against the view's size.
	Accessor->SetNumberField(TEXT("bufferView"), BufferView);
	Accessor->SetNumberField(TEXT("componentType"), ComponentType);
	Accessor->SetNumberField(TEXT("count"), Count);
	Accessor->SetStringField(TEXT("type"), Type);
	if (Min) { Accessor->SetArrayField(TEXT("min"), BinaryBuilder::Numbers(*Min)); }
	if (Max) { Accessor->SetArrayField(TEXT("max"), BinaryBuilder::Numbers(*Max)); }
	Accessors.Add(MakeShared<FJsonValueObject>(Accessor));
	return Accessors.Num() - 1;
}

// Call once per builder, after the last view and accessor: views are emptied as they are written.
bool UE::GLTFExporter::Private::FGLTFBinaryBuilder::WriteFile(const TSharedRef<FJsonObject>& Document, const FString& FilePath)
{
	using namespace BinaryBuilder;
	const int64 BufferLength = AlignedTo4(Length);
	const TSharedRef<FJsonObject> TheBuffer = MakeShared<FJsonObject>();
	TheBuffer->SetNumberField(TEXT("byteLength"), (double)BufferLength);
	Document->SetArrayField(TEXT("accessors"), Accessors);
	Document->SetArrayField(TEXT("bufferViews"), BufferViews);
	Document->SetArrayField(TEXT("buffers"), {MakeShared<FJsonValueObject>(TheBuffer)});

	FString Text;
	FJsonSerializer::Serialize(Document, TJsonWriterFactory<TCHAR, TCondensedJsonPrintPolicy<TCHAR>>::Create(&Text));
	const FTCHARToUTF8 Utf8(*Text);
	TArray<uint8> Json(reinterpret_cast<const uint8*>(Utf8.Get()), Utf8.Length());
	// Padded by UTF-8 bytes, not characters, and with spaces because they remain valid JSON
	// whitespace.
	while (Json.Num() % 4 != 0) { Json.Add(' '); }

	// Header, then the JSON chunk and the BIN chunk, each a length and a type before its bytes.
	TArray<uint8> Header;
	AppendLittleEndian(Header, 0x46546C67);
	AppendLittleEndian(Header, 2);
	// 28 is the 12-byte file header plus two 8-byte chunk headers: 100 bytes of JSON and a 16-byte
	// buffer give 144.
	AppendLittleEndian(Header, (uint32)(28 + Json.Num() + BufferLength));
	AppendLittleEndian(Header, (uint32)Json.Num());
	AppendLittleEndian(Header, 0x4E4F534A);
	TArray<uint8> BinHeader;
	AppendLittleEndian(BinHeader, (uint32)BufferLength);
	AppendLittleEndian(BinHeader, 0x004E4942);
	TUniquePtr<FArchive> Writer(IFileManager::Get().CreateFileWriter(*FilePath));
	if (!Writer) { return false; }
	bool bWhole = true;
	{
		// Scoped so that the sink's destructor flushes the last block before the archive is
		// closed.
		FGLTFByteSink Out(*Writer);
		Out.Append(Header.GetData(), Header.Num());
		Out.Append(Json.GetData(), Json.Num());
		Out.Append(BinHeader.GetData(), BinHeader.Num());
		const int64 BinStart = Out.Written();
		for (FView& View : Views)
		{
			// Offsets count from the start of the BIN data, hence BinStart. A negative gap writes
			// nothing.
			WriteZeros(Out, View.Offset - (Out.Written() - BinStart));
			if (View.Write) { View.Write(Out); }
			else { Out.Append(View.Bytes.GetData(), View.Bytes.Num()); }
			bWhole &= Out.Written() - BinStart == View.Offset + View.NumBytes;
			// Written: what the view held can go.
			View = FView();
		}
		WriteZeros(Out, BufferLength - (Out.Written() - BinStart));
	}
	const bool bClosed = Writer->Close();
	// A view of the wrong size shifts what follows, so the file is deleted, after closing.
	if (!bWhole) { IFileManager::Get().Delete(*FilePath, false, true, true); }
	return bWhole && bClosed;
}
