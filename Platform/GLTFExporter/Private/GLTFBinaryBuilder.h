// The binary side of one glTF file: the buffer's bytes, its views and the accessors over them;
// WriteFile writes them into the document and the document and buffer as one GLB file.
#pragma once

#include "CoreMinimal.h"
#include "Dom/JsonObject.h"

namespace UE::GLTFExporter::Private
{
	class FGLTFBinaryBuilder
	{
	public:
		static constexpr int32 ComponentFloat = 5126;
		static constexpr int32 ComponentUnsignedInt = 5125;
		static constexpr int32 TargetArrayBuffer = 34962;
		static constexpr int32 TargetElementArrayBuffer = 34963;

		/** A view of the bytes, started on a multiple of 4; Target 0 leaves the target out (images). */
		int32 AddBufferView(const void* Data, int64 NumBytes, int32 Target);
		/** An accessor of the whole view; Min and Max are written when given. */
		int32 AddAccessor(int32 BufferView, int32 ComponentType, int32 Count, const TCHAR* Type, const TArray<double>* Min = nullptr,
			const TArray<double>* Max = nullptr);
		/**
		 * Writes the GLB file: the document (with accessors, views and the one buffer) and the buffer,
		 * straight from them, so the file is never held whole in memory; false when it cannot be written.
		 */
		bool WriteFile(const TSharedRef<FJsonObject>& Document, const FString& FilePath);

	private:
		TArray<uint8> Buffer;
		TArray<TSharedPtr<FJsonValue>> BufferViews;
		TArray<TSharedPtr<FJsonValue>> Accessors;
	};
}
