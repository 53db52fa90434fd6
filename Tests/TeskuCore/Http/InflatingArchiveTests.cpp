// FTeskuInflatingArchive on its own: how bodies are told apart, inflated in pieces, finished,
// and what happens to data that arrives too late.
#include "CoreMinimal.h"

#include <gtest/gtest.h>
#include <thread>
#include "FakeCompression.h"
#include "HAL/FileManager.h"
#include "HttpClientTestSupport.h"
#include "Http/TeskuInflatingArchive.h"
#include "Misc/FileHelper.h"
#include "TeskuTestHelpers.h"

namespace
{
	// Builds on the HTTP fixture for its temporary folder; no request is sent in these tests.
	class FTeskuInflatingArchiveTest : public FTeskuHttpTest
	{
	protected:
		FString PartPath() const { return TempDir() / TEXT("file.part"); }

		std::string Written() const
		{
			// If the file cannot be read the array stays empty, and the result is an empty string.
			TArray<uint8> Read;
			FFileHelper::LoadFileToArray(Read, *PartPath());
			return Text(Read);
		}

		/** Feeds Body in pieces of PieceSize and finishes. */
		bool Feed(FTeskuInflatingArchive& Archive, const std::string& Body, size_t PieceSize)
		{
			// PieceSize must not be 0, or the loop would never advance. The last piece is shorter
			// when the body does not divide evenly.
			for (size_t Offset = 0; Offset < Body.size(); Offset += PieceSize)
			{
				// A copy, because Serialize wants a pointer to mutable bytes and Body is const.
				std::string Piece = Body.substr(Offset, PieceSize);
				Archive.Serialize(Piece.data(), (int64)Piece.size());
			}
			return Archive.Finish();
		}
	};
}

TEST_F(FTeskuInflatingArchiveTest, TellsBodiesApartByTheirFirstTwoBytesWhateverThePieces)
{
	const std::string Plain = FakeCompression::NoiseBytes(700000, 3);
	const std::string Members = FakeCompression::Gzip(Plain.substr(0, 1000)) + FakeCompression::Gzip(Plain.substr(1000));
	struct FCase
	{
		const char* Name;
		std::string Body;
		std::string Expected;
		bool bGzip;
	};
	// A lone 1F is the first half of the gzip magic, so nothing can be decided until Finish, which
	// must then write the held byte out unchanged.
	const FCase Cases[] = {
		{"gzip", FakeCompression::Gzip(Plain), Plain, true},
		{"two members", Members, Plain, true},
		{"zlib", FakeCompression::Zlib(Plain), FakeCompression::Zlib(Plain), false},
		{"plain", Plain, Plain, false},
		{"one byte", "\x1F", "\x1F", false},
		{"two bytes that are not gzip", "\x1F\x42", "\x1F\x42", false},
	};
	for (const FCase& Case : Cases)
	{
		// Pieces of one byte deliver the 1F 42 body in two calls, so the check has to remember the
		// first byte. The last size hands over the whole body at once.
		for (const size_t Piece : {size_t(1), size_t(7), size_t(65536), Case.Body.size()})
		{
			// One byte per call would be slow for the large bodies, so that size runs only with
			// the two short ones.
			if (Piece == 1 && Case.Body.size() > 100000) { continue; }
			SCOPED_TRACE(std::string(Case.Name) + " in pieces of " + std::to_string(Piece));
			// All rounds use the same path, so opening must truncate: the one-byte body follows
			// one of 700000 bytes.
			FTeskuInflatingArchive Archive(PartPath());
			ASSERT_TRUE(Feed(Archive, Case.Body, Piece)) << Utf8(Archive.ErrorMessage());
			EXPECT_EQ(Archive.WasGzip(), Case.bGzip);
			EXPECT_EQ(Archive.BytesWritten(), (int64)Case.Expected.size());
			// Read while the archive still exists, so Finish itself must have brought everything
			// to disk.
			EXPECT_EQ(Written(), Case.Expected);
			const TArray<uint8> Magic = Archive.Magic();
			// Magic holds the first four bytes of the output, after inflating, or fewer when the
			// body is shorter.
			EXPECT_EQ(Text(Magic), Case.Expected.substr(0, 4));
		}
	}
	FTeskuInflatingArchive Archive(PartPath());
	EXPECT_EQ(Utf8(Archive.GetArchiveName()), "FTeskuInflatingArchive");
	EXPECT_TRUE(Archive.IsSaving());
	EXPECT_FALSE(Archive.IsPersistent());
}

TEST_F(FTeskuInflatingArchiveTest, ReportsBrokenAndUnfinishedGzipBodies)
{
	const std::string Packed = FakeCompression::Gzip(FakeCompression::NoiseBytes(50000));
	struct FCase
	{
		const char* Name;
		std::string Body;
		const char* Message;
	};
	// Cutting 10 bytes removes the 8-byte gzip trailer and the last two bytes of the deflate data.
	// The -3 in the messages is zlib's Z_DATA_ERROR. Bodies with zero bytes are given an explicit
	// length so they are not cut at the first one.
	const FCase Cases[] = {
		{"cut inside the stream", Packed.substr(0, Packed.size() - 10), "The download ended inside its gzip stream."},
		{"only the magic", "\x1F\x8B", "The download ended inside its gzip stream."},
		{"not deflate after the header", std::string("\x1F\x8B\x08\x00\x00\x00\x00\x00\x00\x03\xFF\xFF\xFF\xFF", 14), "inflate failed (-3)"},
		{"a bad header", std::string("\x1F\x8B\x07\x00", 4) + "xxxxxxxxxx", "inflate failed (-3)"},
	};
	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(Case.Name);
		FTeskuInflatingArchive Archive(PartPath());
		EXPECT_FALSE(Feed(Archive, Case.Body, 4096));
		EXPECT_TRUE(Archive.HadError());
		EXPECT_TRUE(Archive.IsError()) << "the HTTP module sees it and stops the transfer";
		EXPECT_EQ(Utf8(Archive.ErrorMessage()), Case.Message);
	}
}

TEST_F(FTeskuInflatingArchiveTest, AFileThatCannotBeOpenedIsAnErrorAtOnce)
{
	const FString Blocker = TempDir() / TEXT("not-a-folder");
	ASSERT_TRUE(FFileHelper::SaveStringToFile(TEXT("x"), *Blocker));
	// The parent of this path is a regular file, so no folder can be made there and opening has to
	// fail.
	const FString Path = Blocker / TEXT("file.part");
	FTeskuInflatingArchive Archive(Path);
	EXPECT_TRUE(Archive.HadError());
	EXPECT_EQ(Utf8(Archive.ErrorMessage()), "Cannot write " + Utf8(Path));
	// The cast is needed because Serialize takes a mutable pointer; a saving archive only reads
	// from it. After the failed opening the call must do nothing.
	Archive.Serialize(const_cast<char*>("abc"), 3);
	EXPECT_FALSE(Archive.Finish());
	EXPECT_EQ(Archive.BytesWritten(), 0);
}

TEST_F(FTeskuInflatingArchiveTest, IgnoresDataAfterFinishEvenFromAnotherThread)
{
	const std::string Packed = FakeCompression::Gzip(FakeCompression::NoiseBytes(400000));
	FTeskuInflatingArchive Archive(PartPath());
	std::atomic<bool> bStarted{false};
	std::thread HttpThread([&]()
		{
			for (size_t Offset = 0; Offset < Packed.size(); Offset += 1000)
			{
				std::string Piece = Packed.substr(Offset, 1000);
				Archive.Serialize(Piece.data(), (int64)Piece.size());
				bStarted = true;
			}
		});
	// Waits for the first piece, so Finish normally lands between two pieces. The checks also hold
	// if the thread is already done by then.
	while (!bStarted.load()) { std::this_thread::yield(); }
	// The result is ignored: it depends on how much of the stream had arrived.
	Archive.Finish();
	const int64 AtFinish = Archive.BytesWritten();
	HttpThread.join();
	// The thread is joined first, so every late Serialize call has been made, and neither the
	// count nor the file may have grown.
	EXPECT_EQ(Archive.BytesWritten(), AtFinish);
	EXPECT_EQ((int64)Written().size(), AtFinish);
}
