// The binary side of one glTF file: the buffer's views and the accessors over them; WriteFile
// writes them into the document and the document and buffer as one GLB file.
#pragma once

#include "CoreMinimal.h"
#include "Dom/JsonObject.h"

class FArchive;

namespace UE::GLTFExporter::Private
{
	/** Bytes on their way into a file, gathered into blocks so that each value is not a write of its own. */
	class FGLTFByteSink
	{
	public:
		explicit FGLTFByteSink(FArchive& InArchive) : Archive(InArchive) {}
		~FGLTFByteSink() { Flush(); }
		FGLTFByteSink(const FGLTFByteSink&) = delete;
		FGLTFByteSink& operator=(const FGLTFByteSink&) = delete;

		void Append(const void* Data, int64 NumBytes);
		template <typename T>
		void Add(const T& Value) { Append(&Value, sizeof(T)); }
		void Flush();
		/** Every byte handed in so far. */
		int64 Written() const { return Count; }

	private:
		FArchive& Archive;
		TArray<uint8> Block;
		int64 Count = 0;
	};

	class FGLTFBinaryBuilder
	{
	public:
		static constexpr int32 ComponentFloat = 5126;
		static constexpr int32 ComponentUnsignedInt = 5125;
		static constexpr int32 TargetArrayBuffer = 34962;
		static constexpr int32 TargetElementArrayBuffer = 34963;

		/** Writes exactly the view's bytes. */
		using FWriteView = TFunction<void(FGLTFByteSink&)>;

		/** A view of a copy of the bytes, started on a multiple of 4; Target 0 leaves the target out (images). */
		int32 AddBufferView(const void* Data, int64 NumBytes, int32 Target);
		/** A view of NumBytes made by Write only when the file is written, so they are never held whole. */
		int32 AddBufferView(int64 NumBytes, int32 Target, FWriteView Write);
		/** An accessor of the whole view; Min and Max are written when given. */
		int32 AddAccessor(int32 BufferView, int32 ComponentType, int32 Count, const TCHAR* Type, const TArray<double>* Min = nullptr,
			const TArray<double>* Max = nullptr);
		/**
		 * Writes the GLB file: the document (with accessors, views and the one buffer) and the buffer,
		 * straight from the views, so the file is never held whole in memory; false when it cannot be
		 * written or a view's writer wrote other than its size.
		 */
		bool WriteFile(const TSharedRef<FJsonObject>& Document, const FString& FilePath);

	private:
		struct FView
		{
			int64 Offset = 0;
			int64 NumBytes = 0;
			TArray<uint8> Bytes;
			FWriteView Write;
		};
		int32 AddView(int64 NumBytes, int32 Target, FView&& View);

		/** In buffer order. */
		TArray<FView> Views;
		/** The buffer's length so far. */
		int64 Length = 0;
		TArray<TSharedPtr<FJsonValue>> BufferViews;
		TArray<TSharedPtr<FJsonValue>> Accessors;
	};
}
