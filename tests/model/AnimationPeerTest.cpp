// readModel's animations, skins and morph targets against assimp's reading
// of the same files (the test writer's animated scenes in its three forms):
// the channels of each animation with their key times and values, the
// joints and weights of each vertex, the inverse bind matrices, the
// targets' shapes; and both against the keys as written.
//
// Differences by design, mapped before comparing: assimp counts time in
// milliseconds (mTicksPerSecond 1000); it keeps one channel per node with
// every path in it, giving a path the file does not animate one key of the
// node's rest value; of a cubic spline it keeps each key's value and not
// its tangents, and a cubic spline of morph weights it misreads (tangents
// as weights), so of that channel only the key times are compared; it
// reads each vertex's influences of JOINTS_1 twice, so a joint's share of
// a vertex (its weights over all the vertex's weights) is compared; its
// targets hold whole shapes where glTF's hold displacements.

#include "model/Model.h"
#include "tests/model/AnimatedFixtures.h"

#include <assimp/cimport.h>
#include <assimp/postprocess.h>
#include <assimp/scene.h>
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>

using namespace gltftest;

namespace {

const Form kForms[] = { Form::External, Form::DataUri, Form::Binary };

struct Scene {
    const char* name;
    std::function<WrittenScene(Writer&)> write;
};

const Scene kScenes[] = {
    { "skinned quad", [](Writer& w) { return skinnedQuad(w, false); } },
    { "skinned quad with eight influences", [](Writer& w) { return skinnedQuad(w, true); } },
    { "morph cube", [](Writer& w) { return morphCube(w); } },
    { "every interpolation", [](Writer& w) { return everyInterpolation(w); } },
};

struct Imported {
    const aiScene* scene = nullptr;
    explicit Imported(const std::string& path) : scene(aiImportFile(path.c_str(), aiProcess_Triangulate)) {}
    ~Imported() { aiReleaseImport(scene); }
    Imported(const Imported&) = delete;
    Imported& operator=(const Imported&) = delete;
};

const aiNodeAnim* channelOf(const aiAnimation* animation, const std::string& node)
{
    for (unsigned c = 0; c < animation->mNumChannels; c++)
        if (node == animation->mChannels[c]->mNodeName.C_Str())
            return animation->mChannels[c];
    return nullptr;
}

// The keys of one path of assimp's channel: times in seconds, values as
// the file stores them (x, y, z, w for rotations).
void peerKeys(const aiNodeAnim* channel, const std::string& path, std::vector<float>& times,
              std::vector<float>& values)
{
    times.clear();
    values.clear();
    if (path == "translation" || path == "scale") {
        const bool moves = path == "translation";
        const unsigned count = moves ? channel->mNumPositionKeys : channel->mNumScalingKeys;
        const aiVectorKey* keys = moves ? channel->mPositionKeys : channel->mScalingKeys;
        for (unsigned k = 0; k < count; k++) {
            times.push_back(static_cast<float>(keys[k].mTime / 1000));
            values.insert(values.end(), { keys[k].mValue.x, keys[k].mValue.y, keys[k].mValue.z });
        }
    } else {
        for (unsigned k = 0; k < channel->mNumRotationKeys; k++) {
            const aiQuatKey& key = channel->mRotationKeys[k];
            times.push_back(static_cast<float>(key.mTime / 1000));
            values.insert(values.end(), { key.mValue.x, key.mValue.y, key.mValue.z, key.mValue.w });
        }
    }
}

// Each key's value of a sampler as the file stores it (the middle of a
// cubic spline's three).
std::vector<float> keyValues(const std::vector<float>& values, int components, bool cubic)
{
    if (!cubic)
        return values;
    std::vector<float> out;
    const size_t n = static_cast<size_t>(components);
    for (size_t at = n; at < values.size(); at += 3 * n)
        out.insert(out.end(), values.begin() + static_cast<long>(at), values.begin() + static_cast<long>(at + n));
    return out;
}

void expectFloats(const std::vector<float>& got, const std::vector<float>& want, const std::string& what)
{
    ASSERT_EQ(got.size(), want.size()) << what;
    for (size_t i = 0; i < got.size(); i++)
        EXPECT_NEAR(got[i], want[i], 1e-5f) << what << " [" << i << "]";
}

const char* pathName(AnimationPath path)
{
    return path == AnimationPath::translation ? "translation"
           : path == AnimationPath::rotation  ? "rotation"
           : path == AnimationPath::scale     ? "scale"
                                              : "weights";
}

// Per vertex position, each joint's share of the vertex's weights.
using Shares = std::map<std::tuple<float, float, float>, std::map<int, float>>;

Shares normalised(Shares shares)
{
    for (auto& vertex : shares) {
        float total = 0;
        for (const auto& joint : vertex.second)
            total += joint.second;
        for (auto& joint : vertex.second)
            joint.second /= total;
    }
    return shares;
}

} // namespace

TEST(AnimationPeer, ChannelsKeysSkinsAndTargetsAgreeWithAssimp)
{
    for (const Scene& s : kScenes)
        for (const Form form : kForms) {
            SCOPED_TRACE(std::string(s.name) + ", form " + std::to_string(static_cast<int>(form)));
            TempDir dir;
            Writer w;
            const WrittenScene written = s.write(w);
            const std::string path = w.write(dir, "animated", form);
            const std::unique_ptr<Model> model = readModel(path.c_str());
            ASSERT_NE(model, nullptr);
            const Imported peer(path);
            ASSERT_NE(peer.scene, nullptr) << aiGetErrorString();

            // Animations: as many, with the same names, durations and keys.
            ASSERT_EQ(model->animations.size(), static_cast<size_t>(peer.scene->mNumAnimations));
            for (size_t a = 0; a < model->animations.size(); a++) {
                const ModelAnimation& ours = model->animations[a];
                const aiAnimation* theirs = peer.scene->mAnimations[a];
                EXPECT_EQ(ours.name, theirs->mName.C_Str());
                EXPECT_DOUBLE_EQ(theirs->mTicksPerSecond, 1000);
                EXPECT_NEAR(ours.duration, theirs->mDuration / 1000, 1e-5);
                size_t nodeChannels = 0, weightChannels = 0;
                std::map<int, bool> nodes;
                for (const AnimationChannel& channel : ours.channels) {
                    const AnimationSampler& sampler = ours.samplers.at(static_cast<size_t>(channel.sampler));
                    const std::string name = model->nodes.at(static_cast<size_t>(channel.node)).name;
                    SCOPED_TRACE(name + " " + pathName(channel.path));
                    const bool cubic = sampler.interpolation == Interpolation::cubicSpline;
                    if (channel.path == AnimationPath::weights) {
                        weightChannels++;
                        ASSERT_GT(theirs->mNumMorphMeshChannels, 0u);
                        const aiMeshMorphAnim* morph = theirs->mMorphMeshChannels[0];
                        ASSERT_EQ(morph->mNumKeys, sampler.times.size());
                        for (unsigned k = 0; k < morph->mNumKeys; k++) {
                            EXPECT_NEAR(sampler.times[k], morph->mKeys[k].mTime / 1000, 1e-5);
                            if (cubic)
                                continue;
                            const aiMeshMorphKey& key = morph->mKeys[k];
                            ASSERT_EQ(key.mNumValuesAndWeights, static_cast<unsigned>(sampler.components));
                            for (unsigned t = 0; t < key.mNumValuesAndWeights; t++)
                                EXPECT_NEAR(sampler.values[k * static_cast<size_t>(sampler.components) + key.mValues[t]],
                                            key.mWeights[t], 1e-6);
                        }
                        continue;
                    }
                    nodes[channel.node] = true;
                    const aiNodeAnim* node = channelOf(theirs, name);
                    ASSERT_NE(node, nullptr);
                    std::vector<float> times, values;
                    peerKeys(node, pathName(channel.path), times, values);
                    expectFloats(sampler.times, times, "times");
                    expectFloats(keyValues(sampler.values, sampler.components, cubic), values, "values");
                }
                nodeChannels = nodes.size();
                EXPECT_EQ(nodeChannels, static_cast<size_t>(theirs->mNumChannels));
                EXPECT_EQ(weightChannels, static_cast<size_t>(theirs->mNumMorphMeshChannels));
            }
            // The first animation's keys are the ones written, as stored (a
            // rotation key of the other sign stays so).
            for (const WrittenChannel& c : written.channels) {
                SCOPED_TRACE("written " + c.path + " of node " + std::to_string(c.node));
                const ModelAnimation& first = model->animations[0];
                bool found = false;
                for (const AnimationChannel& channel : first.channels) {
                    if (channel.node != c.node || c.path != pathName(channel.path))
                        continue;
                    const AnimationSampler& sampler = first.samplers[static_cast<size_t>(channel.sampler)];
                    expectFloats(sampler.times, c.times, "times");
                    expectFloats(sampler.values, c.values, "values");
                    found = true;
                }
                EXPECT_TRUE(found);
            }

            // Skins and targets of the one mesh.
            ASSERT_EQ(peer.scene->mNumMeshes, 1u);
            const aiMesh* mesh = peer.scene->mMeshes[0];
            const ModelPrimitive& primitive = model->meshes.at(0).primitives.at(0);
            const Mesh& shape = *primitive.mesh;
            ASSERT_EQ(static_cast<unsigned>(shape.numVertices), mesh->mNumVertices);
            const ModelSkin* skin = model->skins.empty() ? nullptr : &model->skins[0];
            ASSERT_EQ(skin ? skin->joints.size() : 0u, static_cast<size_t>(mesh->mNumBones));
            Shares ours, theirs;
            for (unsigned b = 0; b < mesh->mNumBones; b++) {
                const aiBone* bone = mesh->mBones[b];
                int joint = -1;
                for (size_t j = 0; j < skin->joints.size(); j++)
                    if (model->nodes[static_cast<size_t>(skin->joints[j])].name == bone->mName.C_Str())
                        joint = static_cast<int>(j);
                ASSERT_GE(joint, 0) << bone->mName.C_Str();
                // assimp's matrices are row after row.
                const mat4& inverseBind = skin->inverseBindMatrices[static_cast<size_t>(joint)];
                const aiMatrix4x4& offset = bone->mOffsetMatrix;
                const float rows[4][4] = { { offset.a1, offset.a2, offset.a3, offset.a4 },
                                           { offset.b1, offset.b2, offset.b3, offset.b4 },
                                           { offset.c1, offset.c2, offset.c3, offset.c4 },
                                           { offset.d1, offset.d2, offset.d3, offset.d4 } };
                for (int r = 0; r < 4; r++)
                    for (int c = 0; c < 4; c++)
                        EXPECT_FLOAT_EQ(inverseBind.m[c][r], rows[r][c]) << bone->mName.C_Str();
                for (unsigned i = 0; i < bone->mNumWeights; i++) {
                    const aiVector3D& p = mesh->mVertices[bone->mWeights[i].mVertexId];
                    theirs[{ p.x, p.y, p.z }][joint] += bone->mWeights[i].mWeight;
                }
            }
            for (int32_t v = 0; v < shape.numVertices; v++) {
                const vec4& p = shape.vertices[v].pos;
                for (int set = 0; set < 2; set++)
                    if (primitive.joints[set].size() == static_cast<size_t>(shape.numVertices))
                        for (size_t i = 0; i < 4; i++) {
                            const float weight = primitive.weights[set][static_cast<size_t>(v)][static_cast<int>(i)];
                            if (weight > 0)
                                ours[{ p.x, p.y, p.z }][primitive.joints[set][static_cast<size_t>(v)][i]] += weight;
                        }
            }
            const Shares ourShares = normalised(ours), theirShares = normalised(theirs);
            ASSERT_EQ(ourShares.size(), theirShares.size());
            for (const auto& vertex : ourShares)
                for (const auto& joint : vertex.second)
                    EXPECT_NEAR(joint.second, theirShares.at(vertex.first).at(joint.first), 1e-6);

            ASSERT_EQ(primitive.targets.size(), static_cast<size_t>(mesh->mNumAnimMeshes));
            for (size_t t = 0; t < primitive.targets.size(); t++) {
                const aiAnimMesh* shapeOf = mesh->mAnimMeshes[t];
                ASSERT_EQ(primitive.targets[t].positions.size(), static_cast<size_t>(shape.numVertices));
                // Vertex by vertex in the file's order, which both keep.
                for (size_t v = 0; v < primitive.targets[t].positions.size(); v++) {
                    const vec4& p = shape.vertices[v].pos;
                    const vec3 moved = vec3(p.x, p.y, p.z) + primitive.targets[t].positions[v];
                    EXPECT_NEAR(moved.x, shapeOf->mVertices[v].x, 1e-6) << t << " " << v;
                    EXPECT_NEAR(moved.y, shapeOf->mVertices[v].y, 1e-6) << t << " " << v;
                    EXPECT_NEAR(moved.z, shapeOf->mVertices[v].z, 1e-6) << t << " " << v;
                }
            }
        }
}
