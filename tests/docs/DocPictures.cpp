// The pictures of docs/ that show what the code does, drawn by the code
// itself (scripts/docs-pictures.sh runs it):
//   docpictures lookup DIR OUT.dot     the order in which openFile asks its sources
//   docpictures rows OUTDIR FILE...    each image's rows in the order the decoder stores them
//   docpictures frame MAP OUT.png      a quad's tangent frame over its texture

#include "files/FileSystem.h"
#include "files/RarFileSystem.h"
#include "files/ZipFileSystem.h"
#include "image/GpuFormat.h"
#include "image/ImageWriters.h"
#include "image/Texture.h"
#include "image/TextureLoader.h"
#include "mesh/Mesh.h"
#include "mesh/TexCoordFrame.h"
#include "system/Message.h"
#include "tests/rar/RarTestEncoder.h"
#include "texture/TextureCreation.h"
#include "window/HeadlessContext.h"
#include "window/Screenshot.h"

#include <GL/glu.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

bool writeText(const std::string& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary);
    out << text;
    return bool(out);
}

// The same names lie on disk, in a ZIP archive, in a RAR archive and in a
// folder, each file holding the name of its place; name k is missing from
// the first k places, so each lookup shows who answers once the places
// before it lack the name. The sources are added ZIP, RAR, folder: the
// order of adding is the order of asking.
int drawLookup(const std::string& dir, const char* out)
{
    const char* places[] = {"disk", "zip", "rar", "folder"};
    const int count = 4;
    std::vector<std::string> names;
    for (int k = 0; k <= count; ++k)
        names.push_back("lookup" + std::to_string(k) + ".txt");
    const std::string folder = dir + "/folder";
    rartest::Bytes rarBlocks;
    std::string zipList;
    for (int k = 0; k <= count; ++k) {
        for (int place = k; place < count; ++place) {
            const std::string name = names[static_cast<size_t>(k)];
            const std::string text = places[place];
            if (place == 0 && !writeText(name, text))
                return 1;
            if (place == 1 && !writeText(dir + "/zip/" + name, text))
                return 1;
            if (place == 2)
                rarBlocks = rartest::operator+(rarBlocks, rartest::storedEntry(name, rartest::textBytes(text)));
            if (place == 3 && !writeText(folder + "/" + name, text))
                return 1;
        }
    }
    const rartest::Bytes rar = rartest::archiveOf(rarBlocks);
    if (!writeText(dir + "/sources.rar", std::string(rar.begin(), rar.end())))
        return 1;
    const std::string zip = "cd '" + dir + "/zip' && zip -q ../sources.zip *.txt";
    if (std::system(zip.c_str()) != 0)
        return 1;
    if (!addZipSource((dir + "/sources.zip").c_str()) || !addRarSource((dir + "/sources.rar").c_str())
        || !addFolderSource(folder.c_str()))
        return 1;
    const char* labels[] = {"on disk\\n(the current directory, or the absolute path)",
                            "1st source added\\naddZipSource(\\\"sources.zip\\\")",
                            "2nd source added\\naddRarSource(\\\"sources.rar\\\")",
                            "3rd source added\\naddFolderSource(\\\"folder\\\")\\nanswers every name"};
    std::string dot = "digraph lookup {\n    rankdir=LR;\n    node [shape=box, fontname=\"DejaVu Sans\", fontsize=11];\n"
                      "    edge [fontname=\"DejaVu Sans\", fontsize=10];\n"
                      "    request [label=\"openFile(name)\", shape=oval];\n";
    std::string previous = "request";
    for (int k = 0; k <= count; ++k) {
        const std::unique_ptr<FileData> file(openFile(names[static_cast<size_t>(k)].c_str()));
        std::string answer = "null";
        if (file && file->isOk())
            answer = std::string(reinterpret_cast<const char*>(file->getPtr(0)), static_cast<size_t>(file->getLength()));
        else if (file)
            answer = "not OK";
        if (k < count) {
            // Who answered a name all of whose places from k on hold it.
            if (answer != places[k]) {
                reportMessage(MessageLevel::error, "docs", "%s came from %s, not from %s", names[k].c_str(),
                              answer.c_str(), places[k]);
                return 1;
            }
            dot += "    " + std::string(places[k]) + " [label=\"" + labels[k] + "\"];\n";
            dot += "    " + previous + " -> " + places[k] + (k == 0 ? ";\n" : " [label=\"not there\"];\n");
            previous = places[k];
        } else {
            dot += "    missing [label=\"a FileData that is not OK\\n(isOk() false)\", shape=oval];\n";
            dot += "    " + previous + " -> missing [label=\"not there\"];\n";
            if (answer != "not OK") {
                reportMessage(MessageLevel::error, "docs", "a name nowhere gave %s", answer.c_str());
                return 1;
            }
        }
    }
    dot += "}\n";
    for (const std::string& name : names)
        std::remove(name.c_str());
    return writeText(out, dot) ? 0 : 1;
}

// Writes level 0 of each image as the decoder stores it, row after row from
// row 0, to OUTDIR/NAME.raw, and prints "NAME top|bottom WIDTH HEIGHT
// LAYOUT" (row 0's place in the picture; gray, rgb, rgba or rgb-half) for
// ImageMagick to read the rows back in that order.
int drawRows(const std::string& outDir, int count, char** files)
{
    for (int i = 0; i < count; ++i) {
        const std::unique_ptr<Texture> image = readImage(files[i]);
        if (!image)
            return 1;
        const char* layout = nullptr;
        size_t pixelBytes = static_cast<size_t>(image->getNumComponents());
        if (!image->isGpuReady()) {
            const char* layouts[] = {nullptr, "gray", nullptr, "rgb", "rgba"};
            layout = layouts[image->getNumComponents()];
        } else {
            const GpuFormat& format = static_cast<const CompressedTexture&>(*image).getGpuFormat();
            if (format.format == GL_RGB && format.type == GL_HALF_FLOAT) {
                layout = "rgb-half";
                pixelBytes = 6;
            }
        }
        if (!layout)
            return 1;
        std::string base = files[i];
        base = base.substr(base.find_last_of('/') + 1);
        const size_t bytes = static_cast<size_t>(image->getWidth()) * static_cast<size_t>(image->getHeight()) * pixelBytes;
        if (!writeText(outDir + "/" + base + ".raw", std::string(reinterpret_cast<const char*>(image->getData()), bytes)))
            return 1;
        std::printf("%s %s %d %d %s\n", base.c_str(), image->isTopRowFirst() ? "top" : "bottom", image->getWidth(),
                    image->getHeight(), layout);
    }
    return 0;
}

void drawArrow(const vec3& from, const vec3& along, float r, float g, float b)
{
    glColor3f(r, g, b);
    glVertex3f(from.x, from.y, from.z);
    glVertex3f(from.x + along.x, from.y + along.y, from.z + along.z);
}

// A unit quad in the xy plane with u growing to the right and v upwards,
// its frame made by alignFrameWithTexCoords, seen from the front a little
// from the right and above so that the normal shows.
int drawFrame(const char* map, const char* out)
{
    const int width = 480, height = 360;
    HeadlessContext* context = openHeadlessContext(width, height);
    if (!context)
        return 1;
    Vertex corners[4] = {makeVertex(vec3(-1, -1, 0), vec2(0, 0)), makeVertex(vec3(1, -1, 0), vec2(1, 0)),
                         makeVertex(vec3(1, 1, 0), vec2(1, 1)), makeVertex(vec3(-1, 1, 0), vec2(0, 1))};
    for (Vertex& corner : corners)
        corner.n = vec3(0, 0, 1);
    Face faces[2] = {{{0, 1, 2}, vec3(0, 0, 1)}, {{0, 2, 3}, vec3(0, 0, 1)}};
    Mesh quad("quad", corners, 4, faces, 2, true);
    alignFrameWithTexCoords(quad);
    const GLuint texture = createTexture2D(false, map);
    glClearColor(1, 1, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    gluPerspective(35, double(width) / height, 0.1, 100);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    gluLookAt(1.6, 1.2, 5.2, 0, 0, 0.3, 0, 1, 0);
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    glColor3f(1, 1, 1);
    glBegin(GL_QUADS);
    for (int i = 0; i < 4; ++i) {
        glTexCoord2f(quad.vertices[i].tex.x, quad.vertices[i].tex.y);
        glVertex3f(quad.vertices[i].pos.x, quad.vertices[i].pos.y, quad.vertices[i].pos.z);
    }
    glEnd();
    glDisable(GL_TEXTURE_2D);
    glLineWidth(4);
    glBegin(GL_LINES);
    for (int i = 0; i < quad.numVertices; ++i) {
        const Vertex& v = quad.vertices[i];
        const vec3 at(v.pos.x * 0.8f, v.pos.y * 0.8f, 0.01f);
        drawArrow(at, v.t * 0.5f, 0.85f, 0.1f, 0.1f);
        drawArrow(at, v.b * 0.5f, 0.1f, 0.6f, 0.1f);
        drawArrow(at, v.n * 0.5f, 0.1f, 0.2f, 0.9f);
    }
    glEnd();
    const bool saved = saveScreenshotPng(out);
    glDeleteTextures(1, &texture);
    closeHeadlessContext(context);
    return saved && texture ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 4 && std::strcmp(argv[1], "lookup") == 0)
        return drawLookup(argv[2], argv[3]);
    if (argc >= 4 && std::strcmp(argv[1], "rows") == 0)
        return drawRows(argv[2], argc - 3, argv + 3);
    if (argc == 4 && std::strcmp(argv[1], "frame") == 0)
        return drawFrame(argv[2], argv[3]);
    std::fprintf(stderr, "usage: %s lookup DIR OUT.dot | rows OUTDIR FILE... | frame MAP OUT.png\n", argv[0]);
    return 2;
}
