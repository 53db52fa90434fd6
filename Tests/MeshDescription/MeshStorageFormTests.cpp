// The stored form of a description: channels of one value stored once, the triangles' vertices rebuilt
// on load, and streams of the form before that still read as they were written.
#include "CoreMinimal.h"

#include <gtest/gtest.h>
#include "MeshStorageFixture.h"
#include "Serialization/MemoryReader.h"
#include "Serialization/MemoryWriter.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

namespace
{
	using UE::MeshDescription::Testing::StorageFixtureMesh;

	// Serialize is not const, because the same call fills a mesh when its archive is a reader; the
	// cast lets const meshes be stored. The error check does not stop the test, so after a failed
	// write the caller still gets whatever bytes were written.
	TArray<uint8> Store(const FMeshDescription& Mesh)
	{
		TArray<uint8> Bytes;
		FMemoryWriter Writer(Bytes);
		const_cast<FMeshDescription&>(Mesh).Serialize(Writer);
		EXPECT_FALSE(Writer.IsError());
		return Bytes;
	}

	/** The description read from Bytes; empty and bRefused when the stream was refused. */
	FMeshDescription Load(const TArray<uint8>& Bytes, bool& bRefused)
	{
		FMeshDescription Mesh;
		FMemoryReader Reader(Bytes);
		Mesh.Serialize(Reader);
		bRefused = Reader.IsError();
		return Mesh;
	}

	// For streams that must be accepted. A refusal is recorded as a failure but the mesh is still
	// returned, so a caller that goes on to index into it needs a check of its own.
	FMeshDescription Load(const TArray<uint8>& Bytes)
	{
		bool bRefused = false;
		FMeshDescription Mesh = Load(Bytes, bRefused);
		EXPECT_FALSE(bRefused);
		return Mesh;
	}

	// No digest is taken: the pieces HashInto hands out are joined into one string. Two results
	// are therefore equal exactly when the whole hashed input is, and it makes no difference where
	// one piece ends and the next begins.
	std::string HashOf(const FMeshDescription& Mesh, bool bSkipTransient)
	{
		std::string Bytes;
		Mesh.HashInto([&Bytes](const uint8* Data, uint64 Length) { Bytes.append(reinterpret_cast<const char*>(Data), (size_t)Length); }, bSkipTransient);
		return Bytes;
	}

	/**
	 * Everything a description holds, one line a part, free slots included: what is stored, what a load
	 * rebuilds (the triangles' vertices) and every attribute's values slot by slot.
	 */
	std::vector<std::string> Dump(const FMeshDescription& Mesh)
	{
		std::vector<std::string> Lines;
		// The reference points into Lines and the next call may move the strings, so a line has to
		// be finished before another is begun. All the code below keeps to that order.
		auto Line = [&Lines](const std::string& Name) -> std::string& { Lines.push_back(Name + ":"); return Lines.back(); };
		auto Ints = [](std::string& Out, int32 Value) { Out += " " + std::to_string(Value); };
		auto Slots = [&](const char* Name, const auto& Elements, const FAttributesSetBase& Attributes) {
			std::string& Used = Line(std::string(Name) + " slots");
			// The flags are written for the whole array, so two meshes with equal counts but
			// different free slots give different lines.
			for (const uint8 Flag : Elements.GetUsedFlags()) { Ints(Used, Flag); }
			TArray<FName> Names;
			Attributes.GetAttributeNames(Names);
			TArray<int32> Every;
			// Every holds all slot numbers, used or not: an array of size 3 gives 0, 1, 2. Passed
			// to Hash below, it brings the values left in free slots into the comparison too.
			for (int32 Slot = 0; Slot < Elements.GetArraySize(); ++Slot) { Every.Add(Slot); }
			for (const FName& AttributeName : Names)
			{
				const FMeshAttributeArrayBase* Array = Attributes.FindArray(AttributeName);
				std::string& Values = Line(std::string(Name) + " " + AttributeName.ToString().ToUtf8());
				Ints(Values, (int32)Array->GetType());
				Ints(Values, (int32)Array->GetFlags());
				Ints(Values, Array->GetNumChannels());
				// Type, flags and channel count go in ahead of the values, so attributes whose
				// values happen to have equal bytes still differ when they were registered
				// differently. Bytes are printed as numbers, which keeps apart floats that compare
				// equal but have other bits.
				Array->Hash([&Values](const uint8* Data, uint64 Length) { for (uint64 Byte = 0; Byte < Length; ++Byte) { Values += " " + std::to_string(Data[Byte]); } }, Every.Num(), Every.GetData());
			}
		};
		Slots("vertex", Mesh.Vertices(), Mesh.VertexAttributes());
		Slots("instance", Mesh.VertexInstances(), Mesh.VertexInstanceAttributes());
		Slots("edge", Mesh.Edges(), Mesh.EdgeAttributes());
		Slots("triangle", Mesh.Triangles(), Mesh.TriangleAttributes());
		Slots("polygon", Mesh.Polygons(), Mesh.PolygonAttributes());
		Slots("group", Mesh.PolygonGroups(), Mesh.PolygonGroupAttributes());
		std::string& Instances = Line("instance vertices");
		// Here and below the loops run to GetArraySize, not Num, so connectivity is also read from
		// free slots. A load has to leave those in the same state as the mesh that was saved.
		for (int32 Slot = 0; Slot < Mesh.VertexInstances().GetArraySize(); ++Slot) { Ints(Instances, Mesh.GetVertexInstanceVertex(FVertexInstanceID(Slot)).GetValue()); }
		std::string& Edges = Line("edge vertices");
		for (int32 Slot = 0; Slot < Mesh.Edges().GetArraySize(); ++Slot)
		{
			Ints(Edges, Mesh.GetEdgeVertex(FEdgeID(Slot), 0).GetValue());
			Ints(Edges, Mesh.GetEdgeVertex(FEdgeID(Slot), 1).GetValue());
		}
		std::string& Triangles = Line("triangles");
		for (int32 Slot = 0; Slot < Mesh.Triangles().GetArraySize(); ++Slot)
		{
			const FTriangleID Triangle(Slot);
			for (const FVertexInstanceID Instance : Mesh.GetTriangleVertexInstances(Triangle)) { Ints(Triangles, Instance.GetValue()); }
			for (const FVertexID Vertex : Mesh.GetTriangleVertices(Triangle)) { Ints(Triangles, Vertex.GetValue()); }
			for (const FEdgeID Edge : Mesh.GetTriangleEdges(Triangle)) { Ints(Triangles, Edge.GetValue()); }
			Ints(Triangles, Mesh.GetTrianglePolygon(Triangle).GetValue());
			Ints(Triangles, Mesh.GetTrianglePolygonGroup(Triangle).GetValue());
		}
		std::string& Polygons = Line("polygons");
		for (int32 Slot = 0; Slot < Mesh.Polygons().GetArraySize(); ++Slot)
		{
			const FPolygonID Polygon(Slot);
			Ints(Polygons, Mesh.GetPolygonPolygonGroup(Polygon).GetValue());
			// The contour's length goes in before its instances, so the numbers of one polygon
			// cannot be taken for those of the next when the lengths differ.
			Ints(Polygons, Mesh.GetNumPolygonVertices(Polygon));
			for (const FVertexInstanceID Instance : Mesh.GetPolygonVertexInstances(Polygon)) { Ints(Polygons, Instance.GetValue()); }
		}
		return Lines;
	}

	// Compares in four ways. Dump shows which part differs, the two hashes cover the input with
	// and without transient attributes, and the stored bytes catch a difference that the other
	// views miss but a save would keep.
	void ExpectSame(const FMeshDescription& Actual, const FMeshDescription& Expected, const std::string& What)
	{
		EXPECT_EQ(Dump(Actual), Dump(Expected)) << What;
		EXPECT_EQ(HashOf(Actual, false), HashOf(Expected, false)) << What;
		EXPECT_EQ(HashOf(Actual, true), HashOf(Expected, true)) << What;
		EXPECT_EQ(Store(Actual), Store(Expected)) << What;
	}

	// A file that cannot be opened records a failure and gives an empty array, so the caller must
	// check the size before loading from it.
	TArray<uint8> ReadFixture(const char* Name)
	{
		std::ifstream File(std::string(TESKU_MESH_DESCRIPTION_FIXTURES) + "/" + Name, std::ios::binary);
		EXPECT_TRUE(File.good()) << Name;
		const std::vector<char> Bytes((std::istreambuf_iterator<char>(File)), std::istreambuf_iterator<char>());
		TArray<uint8> Out;
		Out.SetNumUninitialized((int32)Bytes.size());
		// An empty vector may return a null pointer, which memcpy must not be given even for zero
		// bytes.
		if (!Bytes.empty()) { std::memcpy(Out.GetData(), Bytes.data(), Bytes.size()); }
		return Out;
	}

	/** A row of Count triangles, each its own three instances, one float attribute on the instances. */
	FTestMesh Strip(int32 Count)
	{
		// Triangle t uses vertices t, t + 1 and t + 2, so neighbours share two vertices while each
		// corner gets its own instance. Strip(8) has 10 vertices, 24 instances and 8 triangles.
		FTestMesh Test;
		const FVertexID FirstVertex = Test.Mesh.CreateVertices(Count + 2);
		TArray<FVertexID> Corners;
		for (int32 Triangle = 0; Triangle < Count; ++Triangle)
		{
			for (int32 Corner = 0; Corner < 3; ++Corner) { Corners.Add(FVertexID(FirstVertex.GetValue() + Triangle + Corner)); }
		}
		const FVertexInstanceID FirstInstance = Test.Mesh.CreateVertexInstances(Corners);
		TArray<FVertexInstanceID> Instances;
		// The instances come from one call and are taken to be numbered in a row from the first.
		// Entry i is then corner i % 3 of triangle i / 3: entry 7 is corner 1 of triangle 2.
		for (int32 Index = 0; Index < Corners.Num(); ++Index) { Instances.Add(FVertexInstanceID(FirstInstance.GetValue() + Index)); }
		Test.Mesh.CreateTriangles(Test.Group, Instances);
		return Test;
	}
}

TEST(FMeshDescriptionStorageForm, StreamsOfTheEarlierFormsLoadAsTheDescriptionTheyWereWrittenFrom)
{
	// Both written by earlier builds from the same description: every value, then channels of one value once.
	for (const char* Name : {"DescriptionStreamV1.bin", "DescriptionStreamV2.bin"})
	{
		const TArray<uint8> Old = ReadFixture(Name);
		ASSERT_GT(Old.Num(), 0) << Name;
		// The files hold what this function built when they were written. Changing the mesh it
		// makes breaks the comparison below, even when the reader is still right.
		const FTestMesh Source = StorageFixtureMesh();
		const FMeshDescription Loaded = Load(Old);
		ASSERT_FALSE(Loaded.IsEmpty()) << Name;
		ExpectSame(Loaded, Source.Mesh, Name);
		// Saved again it takes the current form, which loads as the same description and is no larger but
		// for the byte that says the polygons are kept (the fixture has free slots).
		const TArray<uint8> Again = Store(Loaded);
		EXPECT_LE(Again.Num(), Old.Num() + 1) << Name;
		ExpectSame(Load(Again), Source.Mesh, std::string(Name) + " saved again");
	}
}

// Each mesh makes the round trip twice, as made and with a free slot added, so both stored forms
// are loaded for the same content. Round trips alone cannot tell which form was written; the size
// comparison at the end does that.
TEST(FMeshDescriptionStorageForm, PolygonsThatAreTheirTrianglesAreLeftOutOnlyWhenTheyAre)
{
	// The description with one more triangle made and deleted: a free slot, which keeps the polygons.
	auto WithAFreeSlot = [](const FMeshDescription& Mesh) {
		FMeshDescription Kept = Mesh;
		const FVertexID First = Kept.CreateVertices(3);
		TArray<FVertexInstanceID> Instances;
		for (int32 Corner = 0; Corner < 3; ++Corner) { Instances.Add(Kept.CreateVertexInstance(FVertexID(First.GetValue() + Corner))); }
		// The triangle goes into the first valid group, so the mesh passed in must have one.
		// Deleting it at once leaves its slot free at the end of the triangle array.
		Kept.DeleteTriangle(Kept.CreateTriangle(Kept.PolygonGroups().GetFirstValidID(), Instances));
		return Kept;
	};
	struct FCase
	{
		const char* Name;
		// A plain function pointer is enough, since the lambdas below capture nothing.
		FTestMesh (*Make)();
	};
	const FCase Cases[] = {
		{"a strip made a block of triangles at a time", [] { return Strip(8); }},
		{"triangles made one at a time", [] {
			FTestMesh Test;
			// Three vertices and three instances are made before each triangle, so the elements
			// are created in turns rather than in blocks as in Strip, and the two triangles share
			// nothing.
			for (int32 Triangle = 0; Triangle < 2; ++Triangle)
			{
				const FVertexID First = Test.Mesh.CreateVertices(3);
				TArray<FVertexInstanceID> Instances;
				for (int32 Corner = 0; Corner < 3; ++Corner) { Instances.Add(Test.Mesh.CreateVertexInstance(FVertexID(First.GetValue() + Corner))); }
				Test.Mesh.CreateTriangle(Test.Group, Instances);
			}
			return Test;
		}},
		{"two groups", [] {
			FTestMesh Test = Strip(4);
			const FPolygonGroupID Second = Test.Mesh.CreatePolygonGroup();
			const FVertexID First = Test.Mesh.CreateVertices(3);
			TArray<FVertexInstanceID> Instances;
			for (int32 Corner = 0; Corner < 3; ++Corner) { Instances.Add(Test.Mesh.CreateVertexInstance(FVertexID(First.GetValue() + Corner))); }
			Test.Mesh.CreateTriangles(Second, Instances);
			return Test;
		}},
		{"a quad: one polygon of two triangles", [] {
			FTestMesh Test;
			const FVertexID First = Test.Mesh.CreateVertices(4);
			TArray<FVertexInstanceID> Contour;
			for (int32 Corner = 0; Corner < 4; ++Corner) { Contour.Add(Test.Mesh.CreateVertexInstance(FVertexID(First.GetValue() + Corner))); }
			// Four corners give one polygon with a contour of four and two triangles. The polygon
			// cannot be recovered from a single triangle, so leaving it out here would lose the
			// quad.
			Test.Mesh.CreatePolygon(Test.Group, Contour);
			return Test;
		}},
	};
	for (const FCase& Case : Cases)
	{
		const FTestMesh Test = Case.Make();
		ExpectSame(Load(Store(Test.Mesh)), Test.Mesh, Case.Name);
		const FMeshDescription Kept = WithAFreeSlot(Test.Mesh);
		ExpectSame(Load(Store(Kept)), Kept, std::string(Case.Name) + ", with a free slot");
	}

	// Eight more triangles in a strip cost eight polygons' bytes more (a triangle's polygon id and group,
	// a contour's count and three corners) where a free slot keeps the polygons than where none does.
	auto Growth = [](bool bFreeSlot) {
		// Subtracting the size at 8 triangles from that at 16 cancels what does not depend on the
		// length. Triangle 2 is deleted at both lengths, so the fixed cost of the free slot
		// cancels as well.
		auto Size = [bFreeSlot](int32 Triangles) {
			FTestMesh Test = Strip(Triangles);
			if (bFreeSlot) { Test.Mesh.DeleteTriangle(FTriangleID(2)); }
			return Store(Test.Mesh).Num();
		};
		return Size(16) - Size(8);
	};
	// What vertices, instances and edges add is the same in both growths and drops out. That
	// leaves 24 bytes for each of eight polygons, 192 in all.
	EXPECT_EQ(Growth(true) - Growth(false), 8 * (4 + 4 + 4 + 3 * 4));
}

TEST(FMeshDescriptionStorageForm, ADescriptionLoadsAsItWasSaved)
{
	struct FCase
	{
		const char* Name;
		FTestMesh (*Make)();
	};
	const FCase Cases[] = {
		{"free slots and every attribute type", [] { return StorageFixtureMesh(); }},
		{"no element at all", [] {
			FTestMesh Test;
			// FTestMesh comes with a group, so its mesh is replaced by a bare one to get down to
			// no elements.
			Test.Mesh = FMeshDescription();
			FMeshAttributes(Test.Mesh).Register();
			// Three channels with a default of 5 and not one slot: there is no first value that
			// could stand for a channel, yet the channel count and the default must survive the
			// load.
			Test.Mesh.PolygonGroupAttributes().RegisterAttribute<int32>(TEXT("Unused"), 3, 5);
			return Test;
		}},
		{"only a free slot", [] {
			FTestMesh Test;
			// The group's slot stays in the array as a free one, so the array size is 1 while no
			// group is in use. This differs from the case above, where the array itself is empty.
			Test.Mesh.DeletePolygonGroup(Test.Group);
			Test.Mesh.PolygonGroupAttributes().RegisterAttribute<int32>(TEXT("Unused"), 3, 5);
			return Test;
		}},
		{"a triangle deleted from a strip", [] {
			FTestMesh Test = Strip(6);
			Test.Mesh.DeleteTriangle(FTriangleID(2));
			return Test;
		}},
		{"compacted after deletions", [] {
			FTestMesh Test = StorageFixtureMesh();
			FElementIDRemappings Remappings;
			// Compacting closes the gaps and renumbers the elements. The remappings are required
			// by the call and not needed here, since the compacted mesh is compared with its own
			// reloaded copy.
			Test.Mesh.Compact(Remappings);
			return Test;
		}},
	};
	for (const FCase& Case : Cases)
	{
		const FTestMesh Test = Case.Make();
		ExpectSame(Load(Store(Test.Mesh)), Test.Mesh, Case.Name);
	}
}

TEST(FMeshDescriptionStorageForm, AChannelIsStoredOnceOnlyWhenEveryValueHasTheSameBits)
{
	// One float channel over a strip's instances: how many bytes more a second strip of the same length
	// but other values costs tells whether the channel went in once.
	constexpr int32 Triangles = 40;
	// 40 triangles give 120 values: 480 bytes when written in full against 4 when written once.
	// The gap is wide enough to tell the two forms apart by size alone.
	constexpr int32 Values = Triangles * 3;
	const float NegativeZero = -0.0f;
	const float Nan = std::numeric_limits<float>::quiet_NaN();
	// Setting the lowest bit changes the NaN's payload and leaves it a NaN. A comparison by value
	// would find any two NaNs unequal and the two zeros equal, so the NaN and zero cases only come
	// out right when bits are compared.
	const float OtherNan = std::bit_cast<float>(std::bit_cast<uint32>(Nan) | 1u);
	struct FCase
	{
		const char* Name;
		float First, Rest, Last;
		bool bOnce;
	};
	const FCase Cases[] = {
		{"all the default", 0.0f, 0.0f, 0.0f, true},
		{"all one other value", -1.0f, -1.0f, -1.0f, true},
		{"all one NaN", Nan, Nan, Nan, true},
		{"the first differs", 2.0f, -1.0f, -1.0f, false},
		{"only the last differs", -1.0f, -1.0f, 2.0f, false},
		{"zero and negative zero", 0.0f, 0.0f, NegativeZero, false},
		{"two NaNs of other bits", Nan, Nan, OtherNan, false},
	};
	// The same strip without BinormalSign. Whatever a case's stream has beyond this size belongs
	// to that attribute.
	const int32 Baseline = Store(Strip(Triangles).Mesh).Num();
	for (const FCase& Case : Cases)
	{
		FTestMesh Test = Strip(Triangles);
		auto Signs = Test.Mesh.VertexInstanceAttributes().RegisterAttribute<float>(TEXT("BinormalSign"), 1, 0.0f);
		// Instance 0 takes First, instance 119 takes Last and the 118 between them take Rest. A
		// difference at either end shows whether the scan for equal values covers the whole
		// channel.
		for (int32 Index = 0; Index < Values; ++Index) { Signs[FVertexInstanceID(Index)] = Index == 0 ? Case.First : (Index == Values - 1 ? Case.Last : Case.Rest); }
		const TArray<uint8> Bytes = Store(Test.Mesh);
		// Name, type, flags, channel count, default and the channel's flag; then the values.
		const int32 Extra = Bytes.Num() - Baseline;
		// Stored once, Extra must lie from 4 to 67 bytes; stored in full, from 480 to 543. The
		// ranges do not overlap, so a channel written in the wrong form fails one of the two
		// bounds.
		const int32 ValueBytes = Case.bOnce ? (int32)sizeof(float) : Values * (int32)sizeof(float);
		EXPECT_LT(Extra, ValueBytes + 64) << Case.Name;
		EXPECT_GE(Extra, ValueBytes) << Case.Name;
		const FMeshDescription Loaded = Load(Bytes);
		ExpectSame(Loaded, Test.Mesh, Case.Name);
		const auto Read = Loaded.VertexInstanceAttributes().GetAttributesRef<float>(TEXT("BinormalSign"));
		// Compared as bits, because a NaN is not equal to itself and 0.0f equals -0.0f.
		EXPECT_EQ(std::bit_cast<uint32>(Read[FVertexInstanceID(Values - 1)]), std::bit_cast<uint32>(Case.Last)) << Case.Name;
	}
}

TEST(FMeshDescriptionStorageForm, NamesAndBoolsOfOneValueLoadAsTheyWere)
{
	FTestMesh Test = Strip(8);
	const FPolygonGroupID Second = Test.Mesh.CreatePolygonGroup();
	const FPolygonGroupID Third = Test.Mesh.CreatePolygonGroup();
	// Names that differ only in case are other names: each keeps its own spelling.
	auto Slots = Test.Mesh.PolygonGroupAttributes().RegisterAttribute<FName>(TEXT("ImportedMaterialSlotName"));
	Slots[Test.Group] = TEXT("Wood");
	Slots[Second] = TEXT("Wood");
	Slots[Third] = TEXT("wood");
	auto Same = Test.Mesh.PolygonGroupAttributes().RegisterAttribute<FName>(TEXT("Layer"), 2);
	// Only the second channel is set, so each channel holds a single value but not the same one.
	// Mixing up the channels while filling them on load would show here.
	for (const FPolygonGroupID Group : {Test.Group, Second, Third}) { Same.Set(Group, 1, TEXT("Top")); }
	Test.Mesh.EdgeAttributes().RegisterAttribute<bool>(TEXT("IsHard"), 1, false);
	auto Seams = Test.Mesh.EdgeAttributes().RegisterAttribute<bool>(TEXT("IsSeam"), 1, true);
	// IsHard is false on all edges, while IsSeam has one odd value at the very end, so the two
	// bool attributes cover a channel of one value and a mixed one. No edge was deleted, so Num -
	// 1 is the last slot.
	Seams[FEdgeID(Test.Mesh.Edges().Num() - 1)] = false;
	const FMeshDescription Loaded = Load(Store(Test.Mesh));
	ExpectSame(Loaded, Test.Mesh, "names and bools");
	const auto Read = Loaded.PolygonGroupAttributes().GetAttributesRef<FName>(TEXT("ImportedMaterialSlotName"));
	EXPECT_EQ(Read[Third].ToString(), FString(TEXT("wood")));
	EXPECT_EQ(Read[Second].ToString(), FString(TEXT("Wood")));
}

TEST(FMeshDescriptionStorageForm, TheTrianglesVerticesOfALargeMeshAreRebuiltAsTheyWere)
{
	// Enough corners to be rebuilt in ranges over several threads, with free triangle slots among them.
	FTestMesh Test = Strip(120000);
	// The first slot, the last slot and two in between are freed, so the rebuild meets free slots
	// at both ends of the array as well as inside it.
	for (const int32 Triangle : {0, 4097, 87381, 119999}) { Test.Mesh.DeleteTriangle(FTriangleID(Triangle)); }
	const TArray<uint8> Bytes = Store(Test.Mesh);
	const FMeshDescription Loaded = Load(Bytes);
	// The loop below reads both meshes by slot up to this size, so a mismatch has to end the test
	// here.
	ASSERT_EQ(Loaded.Triangles().GetArraySize(), Test.Mesh.Triangles().GetArraySize());
	// Differences are counted and checked once, since an expectation for each of 360000 corners
	// could bury the result in messages.
	int32 Differing = 0;
	for (int32 Slot = 0; Slot < Test.Mesh.Triangles().GetArraySize(); ++Slot)
	{
		const TArrayView<const FVertexID> Want = Test.Mesh.GetTriangleVertices(FTriangleID(Slot));
		const TArrayView<const FVertexID> Got = Loaded.GetTriangleVertices(FTriangleID(Slot));
		for (int32 Corner = 0; Corner < 3; ++Corner) { Differing += Want[Corner] != Got[Corner] ? 1 : 0; }
	}
	EXPECT_EQ(Differing, 0);
	EXPECT_EQ(Loaded.GetTriangleVertices(FTriangleID(4097))[1], FVertexID(INDEX_NONE)) << "a free slot has no vertices";
	// These stand in for ExpectSame, whose Dump would turn all slots into text. The corner loop is
	// still needed: the triangles' vertices are rebuilt rather than stored, so equal bytes alone
	// would not prove them right.
	EXPECT_EQ(HashOf(Loaded, false), HashOf(Test.Mesh, false));
	EXPECT_EQ(Store(Loaded), Bytes);
}

TEST(FMeshDescriptionStorageForm, DamagedChannelsAreRefused)
{
	// One group with one attribute at the very end of the stream: its slot count, then the attribute's
	// name, type, flags, channels, default, the channel's flag and its one value.
	FTestMesh Test;
	// A single slot counts as a channel of one value, so the stream ends in the flag 1 and the
	// int32 9. The offsets below hold only while this attribute is the last thing written.
	Test.Mesh.PolygonGroupAttributes().RegisterAttribute<int32>(TEXT("Zz"), 1, 0)[Test.Group] = 9;
	const TArray<uint8> Bytes = Store(Test.Mesh);
	// The name is written by itself to measure it, so the offsets follow however a name is stored.
	TArray<uint8> NameBytes;
	{
		FMemoryWriter Writer(NameBytes);
		FName Name(TEXT("Zz"));
		Writer << Name;
	}
	// The last four bytes are the value and the flag is the byte before them.
	const int32 FlagAt = Bytes.Num() - 5;
	// Steps back from the flag over the default, channel count and flags at four bytes each, the
	// one-byte type and the name, and then over the slot count itself.
	const int32 SlotCountAt = FlagAt - 4 - 4 - 4 - 1 - NameBytes.Num() - 4;
	ASSERT_EQ(Bytes[FlagAt], 1) << "the layout the cases below edit";
	ASSERT_EQ(Bytes[SlotCountAt], 1);
	// Edited is taken by value, so each case starts from the intact stream and differs from it in
	// one place.
	auto WithInt = [](TArray<uint8> Edited, int32 At, int32 Value) { std::memcpy(Edited.GetData() + At, &Value, sizeof(Value)); return Edited; };
	struct FCase
	{
		const char* Name;
		TArray<uint8> Stream;
	};
	TArray<uint8> BadFlag = Bytes;
	BadFlag[FlagAt] = 2;
	// The group array has one slot, so counts of 2, 0 and 1 << 30 all contradict it, and 0 also
	// leaves the flag with no value to stand for. The last case keeps two of the value's four
	// bytes.
	const FCase Cases[] = {
		{"a flag other than 0 or 1", BadFlag},
		{"a slot count the groups do not have", WithInt(Bytes, SlotCountAt, 2)},
		{"no slot for the one value", WithInt(Bytes, SlotCountAt, 0)},
		{"a slot count far past the stream", WithInt(Bytes, SlotCountAt, 1 << 30)},
		{"the one value cut short", TArray<uint8>(Bytes.GetData(), Bytes.Num() - 2)},
	};
	for (const FCase& Case : Cases)
	{
		bool bRefused = false;
		const FMeshDescription Read = Load(Case.Stream, bRefused);
		EXPECT_TRUE(bRefused) << Case.Name;
		EXPECT_TRUE(Read.IsEmpty()) << Case.Name;
	}
	// The unedited stream must load, or the refusals above could have come from something other
	// than the edits.
	bool bRefused = false;
	Load(Bytes, bRefused);
	EXPECT_FALSE(bRefused) << "the stream as written";
}

TEST(FMeshDescriptionStorageForm, AOneValueFlagOnAChannelWithNoSlotIsRefused)
{
	// No group at all, so the last attribute's channel has no slot: its flag is the stream's last byte.
	FMeshDescription Mesh;
	FMeshAttributes(Mesh).Register();
	Mesh.PolygonGroupAttributes().RegisterAttribute<int32>(TEXT("Zz"), 1, 0);
	TArray<uint8> Bytes = Store(Mesh);
	// With no slot there is no value to store once, so the writer leaves the flag at 0.
	ASSERT_EQ(Bytes.Last(), 0);
	bool bRefused = false;
	Load(Bytes, bRefused);
	ASSERT_FALSE(bRefused);
	Bytes.Last() = 1;
	// Four bytes are added as the one value the flag now promises. Without them the stream could
	// be refused just for ending early, and the flag itself would go untested.
	for (int32 Byte = 0; Byte < 4; ++Byte) { Bytes.Add(0); }
	const FMeshDescription Read = Load(Bytes, bRefused);
	EXPECT_TRUE(bRefused);
	EXPECT_TRUE(Read.IsEmpty());
}

TEST(FMeshDescriptionStorageForm, DamagedStreamsWithThePolygonsLeftOutAreRefusedOrStillWhole)
{
	// The strip has no free slot and one triangle to each polygon, so its polygons are left out of
	// the stream and a load has to rebuild them.
	const FTestMesh Test = Strip(8);
	const TArray<uint8> Bytes = Store(Test.Mesh);
	for (int32 Length = 0; Length < Bytes.Num(); ++Length)
	{
		bool bRefused = false;
		const FMeshDescription Read = Load(TArray<uint8>(Bytes.GetData(), Length), bRefused);
		EXPECT_TRUE(bRefused) << Length;
		EXPECT_TRUE(Read.IsEmpty()) << Length;
	}
	// Every byte flipped, the byte that says the polygons are left out among them: refused, or a
	// description whose every polygon has a contour of instances it holds.
	for (int32 Index = 0; Index < Bytes.Num(); ++Index)
	{
		TArray<uint8> Damaged = Bytes;
		// Flips bits 0, 2, 5 and 7 of the byte, so a flag of 1 becomes 164 and a 0 becomes 165.
		Damaged[Index] ^= 0xA5;
		bool bRefused = false;
		const FMeshDescription Read = Load(Damaged, bRefused);
		if (bRefused)
		{
			EXPECT_TRUE(Read.IsEmpty()) << Index;
			continue;
		}
		// Some flips, such as one in an attribute's value, still give a readable stream. Then the
		// rebuilt polygons are checked for at least three corners and for instances that exist.
		for (const FPolygonID Polygon : Read.Polygons().GetElementIDs())
		{
			EXPECT_GE(Read.GetNumPolygonVertices(Polygon), 3) << Index;
			for (const FVertexInstanceID Instance : Read.GetPolygonVertexInstances(Polygon)) { EXPECT_TRUE(Read.IsVertexInstanceValid(Instance)) << Index; }
		}
	}
}
