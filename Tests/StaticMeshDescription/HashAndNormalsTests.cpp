/*
 * Checks the content hash of a mesh description and the computing of its normals, tangents, edge
 * hardness and UV channels. The hash tests tie together copies, saved and reloaded meshes, the raw
 * bytes handed to a callback and fixed digests. The tests of normals mostly compute the same mesh
 * by two routes and demand equal results: with and without a copy, in one step or two, with and
 * without the derived lists. Because computing changes the mesh, each route starts from its own
 * copy or a freshly made one.
 */
#include "CoreMinimal.h"

#include <gtest/gtest.h>
#include "Misc/SecureHash.h"
#include "Serialization/MemoryReader.h"
#include "Serialization/MemoryWriter.h"
#include "StaticMeshOperations.h"
#include "StaticMeshTestMeshes.h"

using namespace UE::Testing;

namespace
{
	/** A welded, bumpy grid of quads, one instance per vertex; with the static mesh attributes or the base ones only, and UVs along the grid if asked. */
	FMeshDescription BumpyGrid(int32 Side, bool bStaticAttributes, bool bUvs)
	{
		FMeshDescription Mesh;
		FStaticMeshAttributes Attributes(Mesh);
		// Registering only the base attributes gives a mesh without normals, which one of the
		// cases below needs. Callers ask for UVs only together with the static attributes, which
		// hold them.
		if (bStaticAttributes) { Attributes.Register(); }
		else { FMeshAttributes(Mesh).Register(); }
		const FPolygonGroupID Group = Mesh.CreatePolygonGroup();
		TArray<FVertexInstanceID> Instances;
		for (int32 Y = 0; Y < Side; ++Y)
		{
			for (int32 X = 0; X < Side; ++X)
			{
				const FVertexID Vertex = Mesh.CreateVertex();
				// The sine and cosine make neighbouring faces tilt differently, so a smoothed
				// normal differs from that of any one face and a wrong neighbour or weight changes
				// the result.
				Attributes.GetVertexPositions()[Vertex] = FVector3f(X * 1.0f, Y * 1.3f, FMath::Sin(X * 0.9f) * FMath::Cos(Y * 0.7f));
				Instances.Add(Mesh.CreateVertexInstance(Vertex));
				if (bUvs) { Attributes.GetVertexInstanceUVs()[Instances.Last()] = FVector2f(X * 0.2f, Y * 0.2f); }
			}
		}
		for (int32 Y = 0; Y + 1 < Side; ++Y)
		{
			for (int32 X = 0; X + 1 < Side; ++X)
			{
				// Vertex (X, Y) sits at index Y * Side + X. With Side 5, the first quad takes
				// instances 0, 5, 6 and 1, the same turning direction as the flat quads of the
				// other mesh tests. A grid has (Side - 1) squared quads, 16 here.
				const FVertexInstanceID Quad[4] = {Instances[Y * Side + X], Instances[(Y + 1) * Side + X], Instances[(Y + 1) * Side + X + 1], Instances[Y * Side + X + 1]};
				Mesh.CreatePolygon(Group, TArrayView<const FVertexInstanceID>(Quad, 4));
			}
		}
		return Mesh;
	}

	/** A mesh made afresh for each side of a comparison, and the options both sides compute it with. */
	struct FMadeMeshCase
	{
		const char* Name;
		// A function and not a mesh, so that both sides start from the same state and nothing
		// computed for one reaches the other.
		TFunction<FMeshDescription()> Make;
		EComputeNTBsFlags Flags;
	};
}

TEST(FStaticMeshOperations, TheHashIsStableAcrossCopiesAndStorageAndFollowsEveryValue)
{
	FMeshDescription Mesh = MakeBox(FVector3f(-1, -1, -1), FVector3f(1, 1, 1));
	const FSHAHash Hash = FStaticMeshOperations::ComputeSHAHash(Mesh);
	EXPECT_EQ(FStaticMeshOperations::ComputeSHAHash(FMeshDescription(Mesh)), Hash);

	// A mesh written out and read back must hash the same, so the hash may depend only on what is
	// stored, not on how the arrays came to be in memory.
	TArray<uint8> Bytes;
	FMemoryWriter Writer(Bytes);
	Mesh.Serialize(Writer);
	FMeshDescription Read;
	FMemoryReader Reader(Bytes);
	Read.Serialize(Reader);
	ASSERT_FALSE(Reader.IsError());
	EXPECT_EQ(FStaticMeshOperations::ComputeSHAHash(Read), Hash);

	for (const FDescriptionChange& Change : DescriptionChanges())
	{
		// Each change is made to a fresh copy. If changes piled up, one that the hash ignores
		// would hide behind an earlier one.
		FMeshDescription Changed = Mesh;
		Change.Apply(Changed);
		EXPECT_NE(FStaticMeshOperations::ComputeSHAHash(Changed), Hash) << Change.Name;
	}
}

TEST(FStaticMeshOperations, TheBytesHandedOutAreThoseTheShaIsMadeFromWithOrWithoutHoles)
{
	struct FCase
	{
		const char* Name;
		TFunction<void(FMeshDescription&)> Arrange;
	};
	const FCase Cases[] = {
		{"every slot in use", [](FMeshDescription&) {}},
		{"a polygon deleted, leaving holes", [](FMeshDescription& M) { M.DeletePolygon(FPolygonID(1)); }},
	};
	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(Case.Name);
		FMeshDescription Mesh = MakeBox(FVector3f(-1, -1, -1), FVector3f(1, 1, 1));
		Case.Arrange(Mesh);
		TArray<uint8> Bytes;
		// The callback may be called several times, so the pieces are joined in the order they
		// arrive before being hashed as one buffer.
		Mesh.HashInto([&Bytes](const uint8* Data, uint64 Length) { Bytes.Append(Data, (int32)Length); }, false);
		EXPECT_EQ(FSHA1::HashBuffer(Bytes.GetData(), Bytes.Num()), FStaticMeshOperations::ComputeSHAHash(Mesh));
	}
}

TEST(FStaticMeshOperations, TheBytesComeInPartsThatMakeTheSameDigestOneAfterTheOther)
{
	struct FCase
	{
		const char* Name;
		TFunction<void(FMeshDescription&)> Arrange;
		// The expected SHA-1 as 40 lower-case hex digits. Any change to which bytes are handed
		// out, or to their order, breaks these values, and with them any hash already stored
		// elsewhere.
		const char* Digest;
	};
	// The digests were those of the bytes handed out in one call, before they came in parts.
	const FCase Cases[] = {
		{"every slot in use", [](FMeshDescription&) {}, "a10b799c596ba756049e792b89619143240b9394"},
		{"a polygon deleted, leaving holes", [](FMeshDescription& M) { M.DeletePolygon(FPolygonID(1)); }, "ce2c39b0fa99b17be41b2d6da6a09876fdd7af29"},
		{"the last polygon deleted, leaving holes at the end only", [](FMeshDescription& M) { M.DeletePolygon(FPolygonID(M.Polygons().GetArraySize() - 1)); }, "353ce9185529ecdf50913d45fb13fdee84df0618"},
		{"normals worked out", [](FMeshDescription& M) { FStaticMeshOperations::ComputeTangentsAndNormals(M, EComputeNTBsFlags::None); }, "842a7523cb5ec89774ce82297fa8b2c4053924fd"},
	};
	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(Case.Name);
		FMeshDescription Mesh = MakeBox(FVector3f(-1, -2, -3), FVector3f(4, 5, 6));
		Case.Arrange(Mesh);
		FSHA1 Sha;
		int32 Fed = 0;
		// SHA-1 depends on order, so the parts are fed from 0 upwards into one running state.
		// Hashing parts apart, or in another order, would not give the whole mesh's digest.
		for (int32 Part = 0; Part < FMeshDescription::NumHashParts; ++Part)
		{
			Mesh.HashPartInto(Part, [&Sha, &Fed](const uint8* Data, uint64 Length) { Sha.Update(Data, Length); ++Fed; }, false);
		}
		// Final closes the running hash and has to come before GetHash reads the result.
		Sha.Final();
		uint8 Digest[FSHA1::DigestSize];
		Sha.GetHash(Digest);
		FString Hex;
		// Two digits per byte keep the leading zero: 0x0a is written "0a". With "a" alone the text
		// would be shorter than 40 digits and never match.
		for (const uint8 Byte : Digest) { Hex += FString::Printf(TEXT("%02x"), Byte); }
		EXPECT_GT(Fed, 0);
		EXPECT_EQ(std::string(TCHAR_TO_UTF8(*Hex)), Case.Digest);
		EXPECT_EQ(FStaticMeshOperations::ComputeSHAHash(Mesh).ToString().ToLower(), Hex);
	}
}

TEST(FStaticMeshOperations, TransientAttributesCanBeLeftOutOfTheHash)
{
	FMeshDescription Mesh = MakeBox(FVector3f(0, 0, 0), FVector3f(1, 1, 1));
	// Taken before the triangle attributes exist, so it serves as the reference for both checks
	// below.
	const FSHAHash Plain = FStaticMeshOperations::ComputeSHAHash(Mesh, true);
	FStaticMeshOperations::ComputeTriangleTangentsAndNormals(Mesh);
	// The triangle tangents and normals added above are transient: passing true leaves them out
	// and the hash stays as it was, while passing false takes them in and changes it.
	EXPECT_EQ(FStaticMeshOperations::ComputeSHAHash(Mesh, true), Plain);
	EXPECT_NE(FStaticMeshOperations::ComputeSHAHash(Mesh, false), Plain);
}

TEST(FStaticMeshOperations, MissingNormalsAndTangentsAreFoundAndComputed)
{
	FMeshDescription Mesh = MakeBox(FVector3f(0, 0, 0), FVector3f(2, 2, 2));
	EXPECT_TRUE(FStaticMeshOperations::HasInvalidVertexInstanceNormalsOrTangents(Mesh)) << "no tangents yet";
	// With no flags, only missing values are filled in; normals that are already there are kept.
	FStaticMeshOperations::ComputeTangentsAndNormals(Mesh, EComputeNTBsFlags::None);
	EXPECT_FALSE(FStaticMeshOperations::HasInvalidVertexInstanceNormalsOrTangents(Mesh));
	FStaticMeshAttributes Attributes(Mesh);
	Attributes.GetVertexInstanceNormals()[FVertexInstanceID(0)] = FVector3f::ZeroVector;
	EXPECT_TRUE(FStaticMeshOperations::HasInvalidVertexInstanceNormalsOrTangents(Mesh));
	// Only the corner zeroed above needs a new normal. Instance 0 is on the top face, so it must
	// come back as +Z.
	FStaticMeshOperations::RecomputeNormalsAndTangentsIfNeeded(Mesh, EComputeNTBsFlags::None);
	EXPECT_EQ(Attributes.GetVertexInstanceNormals()[FVertexInstanceID(0)], FVector3f(0, 0, 1));
	// Top face: U runs along Y from corner 0 to 1 (see the fixture), so the tangent is +Y.
	EXPECT_TRUE(FVector(Attributes.GetVertexInstanceTangents()[FVertexInstanceID(0)]).Equals(FVector(0, 1, 0), 1e-5));
}

TEST(FStaticMeshOperations, SoftEdgesSmoothAndHardEdgesSplitNormals)
{
	// A roof: two slopes sharing the ridge's vertices, each slope with instances of its own.
	auto MakeRoof = [](bool bHardRidge)
	{
		FMeshDescription Mesh;
		FStaticMeshAttributes Attributes(Mesh);
		Attributes.Register();
		const FPolygonGroupID Group = AddSlot(Mesh, TEXT("Roof"));
		const FVector3f Points[6] = {FVector3f(-1, 0, 0), FVector3f(-1, 1, 0), FVector3f(0, 0, 1), FVector3f(0, 1, 1), FVector3f(1, 0, 0), FVector3f(1, 1, 0)};
		for (const FVector3f& Point : Points) { Attributes.GetVertexPositions()[Mesh.CreateVertex()] = Point; }
		auto Slope = [&Mesh, Group](int32 A, int32 B, int32 C, int32 D)
		{
			TArray<FVertexInstanceID> Instances;
			// The slope makes its own four instances on shared vertices. The first call gives
			// instances 0 to 3 on vertices 0, 1, 3, 2 and the second gives 4 to 7 on vertices 2,
			// 3, 5, 4, which is where the instance numbers checked below come from.
			for (const int32 Vertex : {A, B, C, D}) { Instances.Add(Mesh.CreateVertexInstance(FVertexID(Vertex))); }
			Mesh.CreatePolygon(Group, Instances);
		};
		Slope(0, 1, 3, 2);
		Slope(2, 3, 5, 4);
		// The hardness must be set after both slopes exist, because the ridge edge is only made
		// with them, and before the normals are computed, because it decides whether they smooth
		// across it.
		Attributes.GetEdgeHardnesses()[Mesh.GetVertexPairEdge(FVertexID(2), FVertexID(3))] = bHardRidge;
		FStaticMeshOperations::ComputeTangentsAndNormals(Mesh, EComputeNTBsFlags::Normals | EComputeNTBsFlags::WeightedNTBs);
		return Mesh;
	};
	const FVector Left = FVector(-1, 0, 1).GetSafeNormal();
	const FVector Right = FVector(1, 0, 1).GetSafeNormal();
	struct FCase
	{
		bool bHard;
		FVector LeftRidge;
		FVector RightRidge;
	};
	// On a soft ridge the two slope normals (-1, 0, 1) and (1, 0, 1) are blended, their X parts
	// cancel and the result is straight up. On a hard ridge each side keeps its own slope's
	// normal.
	const FCase Cases[] = {{false, FVector::UpVector, FVector::UpVector}, {true, Left, Right}};
	for (const FCase& Case : Cases)
	{
		const FMeshDescription Roof = MakeRoof(Case.bHard);
		const TVertexInstanceAttributesConstRef<FVector3f> Normals = FStaticMeshConstAttributes(Roof).GetVertexInstanceNormals();
		// Instance 3 is the left slope's corner at vertex 2, instance 4 the right slope's.
		EXPECT_TRUE(FVector(Normals[FVertexInstanceID(3)]).Equals(Case.LeftRidge, 1e-5)) << Case.bHard << FVector(Normals[FVertexInstanceID(3)]).ToString().ToUtf8();
		EXPECT_TRUE(FVector(Normals[FVertexInstanceID(4)]).Equals(Case.RightRidge, 1e-5)) << Case.bHard;
		// The eaves belong to one slope only.
		EXPECT_TRUE(FVector(Normals[FVertexInstanceID(0)]).Equals(Left, 1e-5)) << Case.bHard;
		EXPECT_TRUE(FVector(Normals[FVertexInstanceID(7)]).Equals(Right, 1e-5)) << Case.bHard;
	}
}

TEST(FStaticMeshOperations, NormalsComputedWithoutACopyAreThoseTheCopyWouldGet)
{
	// A welded, bumpy grid: one instance per vertex, so every normal is a smoothed one.
	auto MakeGrid = [](bool bWithNormals) { return BumpyGrid(5, bWithNormals, false); };
	FMeshDescription HardGrid = MakeGrid(true);
	// In a grid of side 5, vertices 6 and 7 are at columns 1 and 2 of row 1, so this edge lies
	// inside the grid with a quad on either side.
	FStaticMeshAttributes(HardGrid).GetEdgeHardnesses()[HardGrid.GetVertexPairEdge(FVertexID(6), FVertexID(7))] = true;
	FMeshDescription BoxWithAZeroNormal = MakeBox(FVector3f(0, 0, 0), FVector3f(1, 2, 3));
	// The flags used with this box do not include Normals, so the other corners keep theirs and
	// only instance 5 is computed.
	FStaticMeshAttributes(BoxWithAZeroNormal).GetVertexInstanceNormals()[FVertexInstanceID(5)] = FVector3f::ZeroVector;
	struct FCase
	{
		const char* Name;
		FMeshDescription Mesh;
		EComputeNTBsFlags Flags;
	};
	const FCase Cases[] = {
		{"smooth grid, every normal", MakeGrid(true), EComputeNTBsFlags::Normals | EComputeNTBsFlags::WeightedNTBs},
		{"smooth grid, unweighted", MakeGrid(true), EComputeNTBsFlags::Normals},
		{"a hard edge splits", HardGrid, EComputeNTBsFlags::Normals | EComputeNTBsFlags::WeightedNTBs},
		{"only the zero normal is made", BoxWithAZeroNormal, EComputeNTBsFlags::WeightedNTBs},
		{"no normal attribute at all", MakeGrid(false), EComputeNTBsFlags::WeightedNTBs},
	};
	for (const FCase& Case : Cases)
	{
		FMeshDescription Copy = Case.Mesh;
		FStaticMeshOperations::ComputeTangentsAndNormals(Copy, Case.Flags);
		const TVertexInstanceAttributesConstRef<FVector3f> Expected = FStaticMeshConstAttributes(Copy).GetVertexInstanceNormals();
		const TArray<FVector3f> Normals = FStaticMeshOperations::ComputeVertexInstanceNormals(Case.Mesh, Case.Flags);
		// The result is indexed by instance ID, so it has one entry per slot, holes included, and
		// not one per live instance.
		ASSERT_EQ(Normals.Num(), Case.Mesh.VertexInstances().GetArraySize()) << Case.Name;
		for (const FVertexInstanceID Instance : Case.Mesh.VertexInstances().GetElementIDs())
		{
			// Exact equality, not closeness: both routes must do the same arithmetic in the same
			// order.
			EXPECT_EQ(Normals[Instance.GetValue()], Expected[Instance]) << Case.Name << ", instance " << Instance.GetValue();
			// Guards against both routes agreeing on a normal that was never computed.
			EXPECT_FALSE(Normals[Instance.GetValue()].IsNearlyZero()) << Case.Name << ", instance " << Instance.GetValue();
		}
	}
}

TEST(FStaticMeshOperations, HardEdgesFollowDisagreeingInstanceNormals)
{
	FMeshDescription Box = MakeBox(FVector3f(0, 0, 0), FVector3f(1, 1, 1));
	// The box's faces have instances of their own but share no vertices: weld nothing, so every edge
	// has one triangle or two of the same face and none is hard.
	FStaticMeshOperations::DetermineEdgeHardnessesFromVertexInstanceNormals(Box);
	const TEdgeAttributesConstRef<bool> Hardnesses = FStaticMeshConstAttributes(Box).GetEdgeHardnesses();
	for (const FEdgeID Edge : Box.Edges().GetElementIDs()) { EXPECT_FALSE(Hardnesses[Edge]); }
}

TEST(FStaticMeshOperations, UVChannelsAreCappedAndOneAlwaysStays)
{
	FMeshDescription Mesh = MakeBox(FVector3f(0, 0, 0), FVector3f(1, 1, 1));
	FStaticMeshAttributes Attributes(Mesh);
	EXPECT_EQ(Attributes.GetVertexInstanceUVs().GetNumChannels(), 1);
	// One channel is there from the start, so the loop adds the maximum less one, and the next
	// attempt must be refused.
	for (int32 Channel = 1; Channel < MAX_MESH_TEXTURE_COORDS_MD; ++Channel) { EXPECT_TRUE(FStaticMeshOperations::AddUVChannel(Mesh)); }
	EXPECT_FALSE(FStaticMeshOperations::AddUVChannel(Mesh));
	EXPECT_EQ(Attributes.GetVertexInstanceUVs().GetNumChannels(), MAX_MESH_TEXTURE_COORDS_MD);
	EXPECT_FALSE(FStaticMeshOperations::InsertUVChannel(Mesh, 0));
	// Channels are removed from the highest down, so each index is still in range when its turn
	// comes and channel 0, with the box's original UVs, is the one left.
	for (int32 Channel = MAX_MESH_TEXTURE_COORDS_MD - 1; Channel > 0; --Channel) { EXPECT_TRUE(FStaticMeshOperations::RemoveUVChannel(Mesh, Channel)); }
	EXPECT_FALSE(FStaticMeshOperations::RemoveUVChannel(Mesh, 0));
	EXPECT_TRUE(FStaticMeshOperations::InsertUVChannel(Mesh, 0));
	EXPECT_EQ(Attributes.GetVertexInstanceUVs().Get(FVertexInstanceID(2), 1), FVector2f(1, 1)) << "the old channel 0 moved to 1";
	// Only channels 0 and 1 exist at this point, so index 5 is out of range and must be refused
	// without a change.
	EXPECT_FALSE(FStaticMeshOperations::RemoveUVChannel(Mesh, 5));
}

TEST(FStaticMeshAttributes, RegisteringAgainKeepsTheGeometry)
{
	FMeshDescription Mesh = MakeBox(FVector3f(0, 0, 0), FVector3f(1, 1, 1));
	const FSHAHash Before = FStaticMeshOperations::ComputeSHAHash(Mesh);
	FStaticMeshAttributes(Mesh).Register();
	FStaticMeshAttributes(Mesh).Register(true);
	EXPECT_EQ(FStaticMeshOperations::ComputeSHAHash(Mesh), Before);
}

TEST(FStaticMeshOperations, TrianglesAndInstancesInOneStepGiveTheBytesOfTheTwoSteps)
{
	const FMadeMeshCase Cases[] = {
		{"a box, zero normals and tangents filled", [] {
			FMeshDescription Mesh = MakeBox(FVector3f(-1, -2, -3), FVector3f(4, 5, 6));
			// Zero normals count as missing, so the unforced flags still have to compute every one
			// of them.
			for (const FVertexInstanceID Instance : Mesh.VertexInstances().GetElementIDs()) { FStaticMeshAttributes(Mesh).GetVertexInstanceNormals()[Instance] = FVector3f::ZeroVector; }
			return Mesh;
		}, EComputeNTBsFlags::WeightedNTBs},
		{"a box with a hard edge, all forced", [] {
			FMeshDescription Mesh = MakeBox(FVector3f(0, 0, 0), FVector3f(1, 1, 1));
			FStaticMeshAttributes(Mesh).GetEdgeHardnesses()[FEdgeID(1)] = true;
			return Mesh;
		}, EComputeNTBsFlags::Normals | EComputeNTBsFlags::Tangents | EComputeNTBsFlags::WeightedNTBs},
		{"a box without UVs, unweighted", [] {
			FMeshDescription Mesh = MakeBox(FVector3f(0, 0, 0), FVector3f(2, 1, 1));
			// With no UV attribute there is no U direction to take tangents from, and both routes
			// still have to end in the same bytes.
			Mesh.VertexInstanceAttributes().UnregisterAttribute(MeshAttribute::VertexInstance::TextureCoordinate);
			return Mesh;
		}, EComputeNTBsFlags::Normals},
	};
	for (const FMadeMeshCase& Case : Cases)
	{
		FMeshDescription TwoSteps = Case.Make();
		// The two-step reference: triangle values first, then those of the instances. The combined
		// call below has to match it on a mesh made anew.
		FStaticMeshOperations::ComputeTriangleTangentsAndNormals(TwoSteps);
		FStaticMeshOperations::ComputeTangentsAndNormals(TwoSteps, Case.Flags);
		FMeshDescription OneStep = Case.Make();
		FStaticMeshOperations::ComputeTriangleAndInstanceTangentsAndNormals(OneStep, Case.Flags);
		// Comparing the stored bytes covers every saved attribute at once and allows no rounding
		// difference.
		EXPECT_EQ(StoredBytes(OneStep), StoredBytes(TwoSteps)) << Case.Name;
	}
}

TEST(FStaticMeshOperations, NormalsAndTangentsAreTheSameWhenTheDerivedListsWereLetGoAndDoNotMakeThemAgain)
{
	// A welded, bumpy grid with a hard edge, one quad taken out and made again on instances of its own:
	// holes in the numbering, and a seam whose corners belong to two instances of one vertex.
	auto PatchedGrid = [] {
		FMeshDescription Mesh = BumpyGrid(6, true, true);
		FStaticMeshAttributes Attributes(Mesh);
		// In a grid of side 6, vertices 8 and 9 are columns 2 and 3 of row 1. Their edge is shared
		// by polygons 2 and 7, so it outlives the deletion of polygon 7 below and the hard edge
		// ends up on the border of the patch.
		Attributes.GetEdgeHardnesses()[Mesh.GetVertexPairEdge(FVertexID(8), FVertexID(9))] = true;
		// The corners are copied out first, because the view from the mesh refers to storage that
		// deleting the polygon gives up.
		const TArray<FVertexInstanceID> Outline(Mesh.GetPolygonVertexInstances(FPolygonID(7)).GetData(), 4);
		Mesh.DeletePolygon(FPolygonID(7));
		TArray<FVertexInstanceID> Own;
		for (const FVertexInstanceID Corner : Outline)
		{
			Own.Add(Mesh.CreateVertexInstance(Mesh.GetVertexInstanceVertex(Corner)));
			// The shift of half a unit in U makes the new corners differ from the old ones on the
			// same vertices, which gives the seam its two sets of UVs.
			Attributes.GetVertexInstanceUVs()[Own.Last()] = Attributes.GetVertexInstanceUVs()[Corner] + FVector2f(0.5f, 0.0f);
		}
		Mesh.CreatePolygon(FPolygonGroupID(0), TArrayView<const FVertexInstanceID>(Own.GetData(), 4));
		// All normals are cleared so that the case without forced flags computes each of them,
		// including those beside the patch.
		for (const FVertexInstanceID Instance : Mesh.VertexInstances().GetElementIDs()) { Attributes.GetVertexInstanceNormals()[Instance] = FVector3f::ZeroVector; }
		return Mesh;
	};
	const FMadeMeshCase Cases[] = {
		{"a box with a hard edge, all forced", [] {
			FMeshDescription Mesh = MakeBox(FVector3f(0, 0, 0), FVector3f(1, 2, 3));
			FStaticMeshAttributes(Mesh).GetEdgeHardnesses()[FEdgeID(1)] = true;
			return Mesh;
		}, EComputeNTBsFlags::Normals | EComputeNTBsFlags::Tangents | EComputeNTBsFlags::WeightedNTBs},
		{"a patched grid, zero normals made, weighted", PatchedGrid, EComputeNTBsFlags::WeightedNTBs},
		{"a patched grid, all forced, unweighted", PatchedGrid, EComputeNTBsFlags::Normals | EComputeNTBsFlags::Tangents},
	};
	for (const FMadeMeshCase& Case : Cases)
	{
		// The reference: the lists made again from the stored connectivity, as after a load.
		FMeshDescription Listed = Case.Make();
		Listed.ReleaseDerivedLinks();
		Listed.MakeDerivedLinks();
		FMeshDescription Unlisted = Case.Make();
		Unlisted.ReleaseDerivedLinks();
		// This comparison comes before the calls that store normals in the meshes, as both sides
		// must still be in their starting state.
		EXPECT_EQ(FStaticMeshOperations::ComputeVertexInstanceNormals(Unlisted, Case.Flags), FStaticMeshOperations::ComputeVertexInstanceNormals(Listed, Case.Flags)) << Case.Name;
		FStaticMeshOperations::ComputeTangentsAndNormals(Listed, Case.Flags);
		FStaticMeshOperations::ComputeTangentsAndNormals(Unlisted, Case.Flags);
		// The computing must work from the stored connectivity alone. Making the lists again would
		// give the right normals but bring back the memory that was let go.
		EXPECT_FALSE(Unlisted.HasDerivedLinks()) << Case.Name;
		EXPECT_EQ(StoredBytes(Unlisted), StoredBytes(Listed)) << Case.Name;
	}
}
