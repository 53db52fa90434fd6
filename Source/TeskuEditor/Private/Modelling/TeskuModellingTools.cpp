// The modelling commands as agents see them: names, descriptions, parameter schemas and flags.
#include "Modelling/TeskuModellingTools.h"

#include "Commands/TeskuCommandBuilder.h"
#include "Commands/TeskuCommandHelpers.h"
#include "Commands/TeskuSchema.h"
#include "Dom/JsonObject.h"
#include "Modelling/TeskuModellingToolOps.h"

namespace Tesku::Private::ModellingTools
{
	// The UV commands in TeskuUvTools.cpp repeat this text in a constant of their own; the two
	// must stay equal, or the modelling commands split into two groups.
	const TCHAR* const Group = TEXT("unreal.modelling");

	// Pairs a parameter name with its schema, in the form the property lists passed to Add take.
	FTeskuSchemaProperty Prop(const TCHAR* Name, const TSharedPtr<FJsonObject>& Schema) { return MakeTuple(FString(Name), Schema); }
	// The lengths go straight on to the string schema, with -1 as the default for both. A
	// parameter that must not be empty passes 1 as MinLength, as "actor" does in model_edit.
	TSharedPtr<FJsonObject> Text(const TCHAR* Desc, int32 MinLength = -1, int32 MaxLength = -1) { return FTeskuSchema::String(Desc, MinLength, MaxLength); }
	TSharedPtr<FJsonObject> Point(const TCHAR* Desc) { return TeskuCommands::Vector3Schema(Desc); }

	/** Points of N numbers each, between MinItems and MaxItems of them. */
	TSharedPtr<FJsonObject> PointList(int32 Numbers, const TCHAR* Desc, int32 MinItems, int32 MaxItems)
	{
		// Numbers is given to the inner array as both its minimum and its maximum, so each point
		// has exactly that many coordinates. PointList(2, ..., 2, 512) therefore accepts from 2 to
		// 512 pairs, and a point of three numbers does not fit.
		return FTeskuSchema::Array(FTeskuSchema::Array(FTeskuSchema::Number(FString()), FString(), Numbers, Numbers), Desc, MinItems, MaxItems);
	}

	// Each command of this file is registered through here, so the group is set in one place.
	// Props become an object schema in which just the names in Required must be present; the
	// handler still has to deal with the others being left out.
	void Add(const TCHAR* Name, const TCHAR* Desc, const TArray<FTeskuSchemaProperty>& Props, const TArray<FString>& Required, FTeskuCommandHandler Handler,
		bool bUndoable)
	{
		// Register comes last in the chain, so the command is registered with its group, schema,
		// handler and undo flag already set. The handler is moved, not copied, and must not be
		// used after this line.
		FTeskuCommandBuilder(Name).Group(Group).Desc(Desc).Params(FTeskuSchema::Object(Props, Required)).Handler(MoveTemp(Handler)).Undoable(bUndoable).Register();
	}

	// Only type is required, because the shapes need different parameters: profile serves revolve
	// and sweep, path only sweep. The schema does not tie these to the shape, so a revolve without
	// a profile still fits it.
	void RegisterModelCreate()
	{
		// Lengths are in metres here, while FPrimitiveRequest is in centimetres: a size of 0.001
		// to 10000 corresponds to 0.1 to 1000000 there. The defaults are written only in the
		// texts, so a change of the 24 segments in FPrimitiveRequest has to be repeated in two
		// descriptions below. Three is the fewest segments that can enclose a round section.
		Add(TEXT("model_create"),
			TEXT("Model a primitive as a Dynamic Mesh Actor (editable with model_edit, bakeable with model_to_asset): box, cylinder, sphere, cone, torus, plane or capsule. size (m, default 1) is uniform; dimensions [x, y, z] (m) override it (cylinder/cone/capsule: x = diameter, z = height; plane: x, y). The base sits at location; segments sets the round resolution (default 24); color [r, g, b] or \"#rrggbb\" tints it. revolve (lathe): profile [[radius, height], ...] (m, bottom to top, radii above 0; both ends are capped flat) turned about the model's Z axis in segments steps (8 gives an octagon); hard_angle_deg keeps creases sharper than that angle (omit for smooth). sweep: a cross-section run along path [[x, y, z], ...] (m, relative to location): profile [[u, v], ...] (m) or a round section of the given radius (m); loop closes the path, scale_end tapers it. material names the part's material slot (default 'default'): booleans keep each part's slot, and model_to_asset makes one named slot per material, so Retexture sees which parts are which."),
			{
				Prop(TEXT("type"), FTeskuSchema::Enum({TEXT("box"), TEXT("cylinder"), TEXT("sphere"), TEXT("cone"), TEXT("torus"), TEXT("plane"), TEXT("capsule"),
					TEXT("revolve"), TEXT("sweep")}, FString())),
				Prop(TEXT("profile"), PointList(2, TEXT("revolve: [[radius, height]]; sweep: [[u, v]] (m)"), 2, 512)),
				Prop(TEXT("path"), PointList(3, TEXT("sweep: [[x, y, z]] (m)"), 2, 1024)),
				Prop(TEXT("radius"), FTeskuSchema::Number(TEXT("sweep: round section radius (m)"), 0.0001, 100)),
				Prop(TEXT("hard_angle_deg"), FTeskuSchema::Number(TEXT("revolve: crease angle"), 0, 180)),
				Prop(TEXT("loop"), FTeskuSchema::Bool(TEXT("sweep: closed path"))),
				Prop(TEXT("scale_end"), FTeskuSchema::Number(TEXT("sweep: section scale at the end of the path, default 1"), 0.01, 100)),
				Prop(TEXT("size"), FTeskuSchema::Number(TEXT("metres"), 0.001, 10000)),
				Prop(TEXT("dimensions"), Point(TEXT("metres"))),
				Prop(TEXT("name"), Text(TEXT("actor label"))),
				Prop(TEXT("location"), Point(TEXT("metres"))),
				Prop(TEXT("rotation_deg"), Point(TEXT("[x roll, y pitch, z yaw] degrees"))),
				Prop(TEXT("segments"), FTeskuSchema::Integer(TEXT("default 24"), 3, 256)),
				Prop(TEXT("color"), FTeskuSchema::OneOfTypes({TEXT("array"), TEXT("string")}, TEXT("[r, g, b] 0..1 or #rrggbb"))),
				Prop(TEXT("material"), Text(TEXT("material slot name, default 'default'; kept through booleans"), 1, 48)),
				Prop(TEXT("folder"), Text(TEXT("Outliner folder, default Tesku/Models"))),
			},
			{TEXT("type")}, &TeskuModellingTools::ModelCreate, true);
	}

	// One flat list serves all ten operations, so actor and op are the only required names. Which
	// of the others count depends on op, and the schema says so only in their descriptions;
	// distance, for instance, is shared by offset, extrude and bevel, and segments here means
	// bevel subdivisions, not the round resolution it sets in model_create.
	void RegisterModelEdit()
	{
		// The upper limit of triangle_count is the same number as
		// TeskuModelling::MaxResultTriangles but is written out as a literal, so the two have to
		// be changed together. An op added to the enum also needs its place in the description,
		// since callers learn from that text which parameters go with it.
		Add(TEXT("model_edit"),
			TEXT("Edit a model (Dynamic Mesh Actor) with Geometry Script, in its local space and metres. op: boolean (with tool, an actor; operation union|subtract|intersect; the tool is deleted unless keep_tool), offset (distance), extrude (faces facing direction, default up, by distance), bevel (distance, segments), mirror (axis x|y|z), smooth (iterations, alpha), remesh (triangle_count or edge_length), simplify (triangle_count, default half), subdivide (level, default 1), transform (location, rotation_deg, scale baked into the mesh)."),
			{
				Prop(TEXT("actor"), Text(TEXT("the model"), 1)),
				Prop(TEXT("op"), FTeskuSchema::Enum({TEXT("boolean"), TEXT("offset"), TEXT("extrude"), TEXT("bevel"), TEXT("mirror"), TEXT("smooth"), TEXT("remesh"),
					TEXT("simplify"), TEXT("subdivide"), TEXT("transform")}, FString())),
				Prop(TEXT("tool"), Text(TEXT("boolean: the other actor"))),
				Prop(TEXT("operation"), FTeskuSchema::Enum({TEXT("union"), TEXT("subtract"), TEXT("intersect")}, TEXT("boolean, default subtract"))),
				Prop(TEXT("keep_tool"), FTeskuSchema::Bool(TEXT("boolean: keep the tool actor"))),
				Prop(TEXT("distance"), FTeskuSchema::Number(TEXT("metres (offset, extrude, bevel)"))),
				Prop(TEXT("direction"), Point(TEXT("extrude: face normal to select and move along, default [0, 0, 1]"))),
				Prop(TEXT("segments"), FTeskuSchema::Integer(TEXT("bevel subdivisions"), 0, 16)),
				Prop(TEXT("axis"), FTeskuSchema::Enum({TEXT("x"), TEXT("y"), TEXT("z")}, TEXT("mirror plane normal, default x"))),
				Prop(TEXT("iterations"), FTeskuSchema::Integer(TEXT("smooth, default 10"), 1, 500)),
				Prop(TEXT("alpha"), FTeskuSchema::Number(TEXT("smooth strength 0..1, default 0.2"), 0, 1)),
				Prop(TEXT("triangle_count"), FTeskuSchema::Integer(TEXT("remesh/simplify target"), 4, 5000000)),
				Prop(TEXT("edge_length"), FTeskuSchema::Number(TEXT("remesh target edge (m)"), 0.0001, 100)),
				Prop(TEXT("level"), FTeskuSchema::Integer(TEXT("subdivide level, default 1"), 1, 6)),
				Prop(TEXT("location"), Point(TEXT("transform: metres"))),
				Prop(TEXT("rotation_deg"), Point(TEXT("transform: degrees"))),
				Prop(TEXT("scale"), TeskuCommands::VectorOrNumberSchema()),
			},
			{TEXT("actor"), TEXT("op")}, &TeskuModellingTools::ModelEdit, true);
	}

	void RegisterBakeAndInfo()
	{
		// Marked undoable, unlike make_level_instance below, although both write assets.
		// asset_path is optional because the description promises a default built from the actor's
		// label.
		Add(TEXT("model_to_asset"),
			TEXT("Bake a model (Dynamic Mesh Actor) into a Static Mesh asset at asset_path (default <Tesku content root>/Models/SM_<label>), with simple collision convex (default), box or none, and Nanite when nanite. replace_actor swaps the model for a Static Mesh Actor of the new asset at the same place. A tint becomes a material instance beside it."),
			{
				Prop(TEXT("actor"), Text(TEXT("the model"), 1)),
				Prop(TEXT("asset_path"), Text(TEXT("/Game/.../SM_Name"))),
				Prop(TEXT("nanite"), FTeskuSchema::Bool(FString())),
				Prop(TEXT("collision"), FTeskuSchema::Enum({TEXT("convex"), TEXT("box"), TEXT("none")}, TEXT("default convex"))),
				Prop(TEXT("replace_actor"), FTeskuSchema::Bool(FString())),
				Prop(TEXT("keep_slots"), FTeskuSchema::Bool(TEXT("several materials: keep one Static Mesh slot per material instead of one slot with a baked colour guide"))),
			},
			{TEXT("actor")}, &TeskuModellingTools::ModelToAsset, true);
		// Neither parameter is required, since a caller names either an actor or an asset and the
		// required list has no way to ask for one of two. It only reports, so it is not marked
		// undoable.
		Add(TEXT("model_info"),
			TEXT("Mesh stats of a model (actor) or a Static Mesh asset (asset_path): triangles, vertices, bounds (m), closed, UV channels with their bounds; for assets also Nanite, collision shapes, sockets and material slots."),
			{Prop(TEXT("actor"), Text(TEXT("a model or a Static Mesh Actor"))), Prop(TEXT("asset_path"), Text(TEXT("a Static Mesh")))}, {},
			&TeskuModellingTools::ModelInfo, false);

		// The schema of one socket, used as the item type of the sockets array in set_sockets.
		// Only the name is required, because it is what tells one socket from another when an
		// existing one is updated.
		const TSharedPtr<FJsonObject> Socket = FTeskuSchema::Object(
			{
				Prop(TEXT("name"), Text(TEXT(""), 1, 100)),
				Prop(TEXT("location"), Point(TEXT("metres"))),
				Prop(TEXT("rotation_deg"), Point(TEXT("degrees"))),
				Prop(TEXT("scale"), TeskuCommands::VectorOrNumberSchema()),
			},
			{TEXT("name")});
		// The array may be empty: with replace, which removes the sockets not listed, an empty
		// list asks for a mesh without sockets. The list itself must still be given, so that
		// leaving it out by mistake cannot mean the same thing.
		Add(TEXT("set_sockets"),
			TEXT("Add or update sockets on a Static Mesh (kit connection points): each {name, location (m), rotation_deg, scale} relative to the mesh. replace removes the sockets not listed."),
			{
				Prop(TEXT("asset_path"), Text(TEXT("a Static Mesh"), 1)),
				Prop(TEXT("sockets"), FTeskuSchema::Array(Socket, TEXT("sockets"), 0, 200)),
				Prop(TEXT("replace"), FTeskuSchema::Bool(FString())),
			},
			{TEXT("asset_path"), TEXT("sockets")}, &TeskuModellingTools::SetSockets, true);
		// The reading counterpart of set_sockets, in the same units and field names, so that its
		// answer can be changed and sent back.
		Add(TEXT("list_sockets"), TEXT("The sockets of a Static Mesh: name, location (m), rotation_deg and scale relative to the mesh."),
			{Prop(TEXT("asset_path"), Text(TEXT("a Static Mesh"), 1))}, {TEXT("asset_path")}, &TeskuModellingTools::ListSockets, false);
		// Here the false at the end does not mean that the command only reads, as it does for
		// model_info and list_sockets: it creates a level asset, which an undo would not take
		// back. The characters allowed in name stand only in its description; the schema checks
		// just the length, 1 to 100.
		Add(TEXT("make_level_instance"),
			TEXT("Turn actors into a reusable kit: a new level asset <Tesku content root>/Kits/<name> holding them, placed back as a Level Instance, or as a Packed Level Actor (instanced meshes, cheap to scatter) when packed (default true). Writes assets, so it is not undoable."),
			{
				Prop(TEXT("actors"), FTeskuSchema::Ids(TEXT("labels, names or paths"), 500)),
				Prop(TEXT("name"), Text(TEXT("kit name (letters, digits, _ -)"), 1, 100)),
				Prop(TEXT("packed"), FTeskuSchema::Bool(TEXT("default true"))),
			},
			{TEXT("actors"), TEXT("name")}, &TeskuModellingTools::MakeLevelInstance, false);
	}
}

// The UV commands arrive as a callback, so this file needs no include of the UV code. TFunctionRef
// does not own what it refers to; that is enough here because the callback runs before this
// function returns and is not stored.
void TeskuModelling::RegisterModellingTools(TFunctionRef<void()> RegisterUvTools)
{
	using namespace Tesku::Private::ModellingTools;
	RegisterModelCreate();
	RegisterModelEdit();
	// Called between the two halves to give the UV commands their place after model_edit and
	// before model_to_asset. The header states this order, so moving the call means changing it
	// there as well.
	RegisterUvTools();
	RegisterBakeAndInfo();
}
