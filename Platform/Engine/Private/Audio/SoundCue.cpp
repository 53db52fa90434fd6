// Sound cues and their nodes, and the attenuation settings sounds share.
#include "Sound/SoundCue.h"

#include "Sound/SoundAttenuation.h"
#include "Sound/SoundNodeModulator.h"
#include "Sound/SoundNodeRandom.h"
#include "Sound/SoundNodeWavePlayer.h"
#include "Sound/SoundWave.h"
#include "UObject/PropertyTable.h"

IMPLEMENT_ENUM(EAttenuationDistanceModel, TEXT("/Script/Engine"),
	{EAttenuationDistanceModel::Linear, TEXT("Linear")},
	{EAttenuationDistanceModel::Logarithmic, TEXT("Logarithmic")},
	{EAttenuationDistanceModel::Inverse, TEXT("Inverse")},
	{EAttenuationDistanceModel::LogReverse, TEXT("LogReverse")},
	{EAttenuationDistanceModel::NaturalSound, TEXT("NaturalSound")},
	{EAttenuationDistanceModel::Custom, TEXT("Custom")})
IMPLEMENT_ENUM(EAttenuationShapeType, TEXT("/Script/Engine"),
	{EAttenuationShape::Sphere, TEXT("Sphere")},
	{EAttenuationShape::Capsule, TEXT("Capsule")},
	{EAttenuationShape::Box, TEXT("Box")},
	{EAttenuationShape::Cone, TEXT("Cone")})
IMPLEMENT_STRUCT(FSoundAttenuationSettings, TEXT("/Script/Engine"),
	Struct.Property(TEXT("DistanceAlgorithm"), &ThisStruct::DistanceAlgorithm);
	Struct.Property(TEXT("AttenuationShape"), &ThisStruct::AttenuationShape);
	Struct.Property(TEXT("AttenuationShapeExtents"), &ThisStruct::AttenuationShapeExtents);
	Struct.Property(TEXT("FalloffDistance"), &ThisStruct::FalloffDistance);
	Struct.Property(TEXT("dBAttenuationAtMax"), &ThisStruct::dBAttenuationAtMax);
	Struct.Property(TEXT("bAttenuate"), &ThisStruct::bAttenuate);
	Struct.Property(TEXT("bSpatialize"), &ThisStruct::bSpatialize);
	Struct.Property(TEXT("bAttenuateWithLPF"), &ThisStruct::bAttenuateWithLPF);
	Struct.Property(TEXT("LPFRadiusMin"), &ThisStruct::LPFRadiusMin);
	Struct.Property(TEXT("LPFRadiusMax"), &ThisStruct::LPFRadiusMax);
	Struct.Property(TEXT("LPFFrequencyAtMin"), &ThisStruct::LPFFrequencyAtMin);
	Struct.Property(TEXT("LPFFrequencyAtMax"), &ThisStruct::LPFFrequencyAtMax);
)
IMPLEMENT_CLASS(USoundAttenuation,
	Class.Property(TEXT("Attenuation"), &ThisClass::Attenuation, CPF_Edit);
)
IMPLEMENT_CLASS(USoundNode,
	Class.Property(TEXT("ChildNodes"), &ThisClass::ChildNodes);
)
IMPLEMENT_CLASS(USoundNodeWavePlayer,
	Class.Property(TEXT("SoundWave"), &ThisClass::SoundWave, CPF_Edit);
	Class.Property(TEXT("bLooping"), &ThisClass::bLooping, CPF_Edit);
)
IMPLEMENT_CLASS(USoundNodeRandom,
	Class.Property(TEXT("Weights"), &ThisClass::Weights, CPF_Edit);
	Class.Property(TEXT("bRandomizeWithoutReplacement"), &ThisClass::bRandomizeWithoutReplacement, CPF_Edit);
	Class.Property(TEXT("PreselectAtLevelLoad"), &ThisClass::PreselectAtLevelLoad, CPF_Edit);
)
IMPLEMENT_CLASS(USoundNodeModulator,
	Class.Property(TEXT("PitchMin"), &ThisClass::PitchMin, CPF_Edit);
	Class.Property(TEXT("PitchMax"), &ThisClass::PitchMax, CPF_Edit);
	Class.Property(TEXT("VolumeMin"), &ThisClass::VolumeMin, CPF_Edit);
	Class.Property(TEXT("VolumeMax"), &ThisClass::VolumeMax, CPF_Edit);
)
IMPLEMENT_CLASS(USoundCue,
	Class.Property(TEXT("FirstNode"), &ThisClass::FirstNode);
	Class.Property(TEXT("AllNodes"), &ThisClass::AllNodes);
	Class.Property(TEXT("VolumeMultiplier"), &ThisClass::VolumeMultiplier, CPF_Edit);
	Class.Property(TEXT("PitchMultiplier"), &ThisClass::PitchMultiplier, CPF_Edit);
)

void USoundNode::InsertChildNode(int32 Index)
{
	// A full node refuses without a word; USoundNodeRandom finds this out by comparing the child
	// count.
	if (ChildNodes.Num() >= GetMaxChildNodes()) { return; }
	// The new slot is null, an input with nothing connected yet. An index out of range is clamped:
	// with two children, 9 appends and -1 inserts at the front.
	ChildNodes.Insert(nullptr, FMath::Clamp(Index, 0, ChildNodes.Num()));
}

void USoundNode::RemoveChildNode(int32 Index)
{
	// A node never drops below its minimum number of inputs through this call.
	if (!ChildNodes.IsValidIndex(Index) || ChildNodes.Num() <= GetMinChildNodes()) { return; }
	ChildNodes.RemoveAt(Index);
}

void USoundNode::CreateStartingConnectors()
{
	// At least one input, but no more than the node allows: minimum 0 and maximum 0 give 0,
	// minimum 0 and maximum 1 give 1. As the maximum is never exceeded, the loop below can always
	// reach its goal.
	const int32 Wanted = FMath::Min(GetMaxChildNodes(), FMath::Max(GetMinChildNodes(), 1));
	while (ChildNodes.Num() < Wanted) { InsertChildNode(ChildNodes.Num()); }
}

// The longest child decides: children of 1.5 and 4 seconds give 4, and no children give 0. This
// recursion needs a graph without loops; USoundCue measures through DurationOf, which also ends on
// a graph with loops.
float USoundNode::GetDuration() const
{
	float Longest = 0.0f;
	for (const USoundNode* Child : ChildNodes)
	{
		if (Child) { Longest = FMath::Max(Longest, Child->GetDuration()); }
	}
	return Longest;
}

float USoundNodeWavePlayer::GetDuration() const
{
	// A player without a wave counts as silence of no length.
	if (!SoundWave) { return 0.0f; }
	// The player decides: a wave's own looping flag is for playing the wave by itself.
	return bLooping ? INDEFINITELY_LOOPING_DURATION : SoundWave->Duration;
}

// Keeps Weights in step with ChildNodes, so that a weight has the same index as its child.
void USoundNodeRandom::InsertChildNode(int32 Index)
{
	const int32 Before = ChildNodes.Num();
	// Clamped as in the base class, so that the child and its weight go in at the same index.
	const int32 At = FMath::Clamp(Index, 0, Before);
	USoundNode::InsertChildNode(At);
	// The base class refused because the node is full, so no weight may be added either.
	if (ChildNodes.Num() == Before) { return; }
	// A weight list shorter than the child list is filled up first, or At could lie past its end.
	// With three children, one weight and an insert at 3, the list grows to three and the new
	// weight of 1 becomes the fourth.
	Weights.SetNum(FMath::Max(Weights.Num(), Before));
	Weights.Insert(1.0f, At);
}

void USoundNodeRandom::RemoveChildNode(int32 Index)
{
	const int32 Before = ChildNodes.Num();
	USoundNode::RemoveChildNode(Index);
	// The weight goes only if the child did, as the base class may refuse; the index test allows
	// for a weight list that is too short.
	if (ChildNodes.Num() != Before && Weights.IsValidIndex(Index)) { Weights.RemoveAt(Index); }
}

void USoundNodeRandom::CreateStartingConnectors()
{
	// The loop ends only if the node accepts two children, so its maximum must not be below two.
	while (ChildNodes.Num() < 2) { InsertChildNode(ChildNodes.Num()); }
}

void USoundCue::LinkGraphNodesFromSoundNodes()
{
	// Headless, the sound nodes are the only graph there is: a node that a link reaches but that
	// was made elsewhere joins the cue's list so that the cue owns all it plays.
	TArray<USoundNode*> Pending;
	if (FirstNode) { Pending.Add(FirstNode); }
	// Keeps shared nodes from being walked twice and a graph with a loop from being walked for
	// ever.
	TSet<USoundNode*> Seen;
	while (!Pending.IsEmpty())
	{
		USoundNode* Node = Pending.Pop();
		// Null entries are inputs with nothing connected.
		if (!Node || Seen.Contains(Node)) { continue; }
		Seen.Add(Node);
		// Nodes already listed keep their place, and nodes that no link reaches stay in the list.
		AllNodes.AddUnique(Node);
		Pending.Append(Node->ChildNodes);
	}
}

namespace Tesku::Private::SoundCue
{
	/** A node's duration, walked so that a graph that leads back into itself (a damaged package) still ends. */
	float DurationOf(const USoundNode* Node, TArray<const USoundNode*>& Path)
	{
		// Path holds only the nodes between the root and this one, so a node shared by two
		// branches is measured in both, while one met again below itself adds 0, which cannot
		// raise the maximum.
		if (!Node || Path.Contains(Node)) { return 0.0f; }
		// Wave players end the walk with their own duration. For other node types the children are
		// measured and GetDuration is not asked, so a node type that changes the length needs a
		// case of its own here.
		if (Node->IsA<USoundNodeWavePlayer>()) { return Node->GetDuration(); }
		Path.Push(Node);
		float Longest = 0.0f;
		for (const USoundNode* Child : Node->ChildNodes) { Longest = FMath::Max(Longest, DurationOf(Child, Path)); }
		// Taken off again so that sibling branches may pass through this node.
		Path.Pop();
		return Longest;
	}
}

void USoundCue::CacheAggregateValues()
{
	TArray<const USoundNode*> Path;
	// The length is stored, not worked out on demand: code that changes the links must call this
	// again, as LinkGraphNodesFromSoundNodes does not.
	Duration = Tesku::Private::SoundCue::DurationOf(FirstNode, Path);
}

void USoundCue::PostEditChangeProperty(FPropertyChangedEvent& PropertyChangedEvent)
{
	USoundBase::PostEditChangeProperty(PropertyChangedEvent);
	CacheAggregateValues();
}

void USoundCue::PostLoad()
{
	USoundBase::PostLoad();
	// Replaces the length that came with the package by one measured from the loaded nodes.
	CacheAggregateValues();
}
