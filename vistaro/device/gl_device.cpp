/*
 * Carries out the calls of a Direct3D 9 style device on OpenGL. The setters only store values;
 * Clear passes on the raster part of them and DrawIndexedPrimitive the whole set, so the order of
 * setters between two draws does not matter. Vertex and index bytes reach OpenGL when a buffer is
 * unlocked, and a draw then finds them through the buffers set last. Buffers and textures are held
 * as plain pointers, so their owner must keep them alive while they are set. Initialize has to
 * succeed in a current context before the first draw, and draws are accepted only between
 * BeginScene and EndScene.
 */
#include "vistaro/device/gl_device.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>
#include <utility>

#include "vistaro/device/gl_program.h"

namespace kestrel::vistaro {

namespace {

// Positions go through world, view and projection as row vectors; the
// matrices are uploaded row by row, which GLSL reads as their transposes, so
// M * v here is v M there.  Direct3D's depth runs 0..1 where GL's clip space
// runs -1..1.
constexpr char kVertexShader[] = R"(#version 330 core
layout(location = 0) in vec3 position;
layout(location = 1) in vec3 normal;
layout(location = 2) in vec4 diffuse;
layout(location = 3) in vec2 uv;
uniform mat4 worldViewProjection;
uniform mat4 world;
uniform bool lighting;
uniform bool lightEnabled;
uniform vec3 lightToward;
uniform vec4 lightDiffuse;
uniform vec4 lightAmbient;
uniform vec4 materialDiffuse;
uniform vec4 materialAmbient;
uniform vec4 materialEmissive;
uniform bool vertexColour;
out vec4 colour;
out vec2 texCoord;
void main() {
    vec4 p = worldViewProjection * vec4(position, 1.0);
    gl_Position = vec4(p.x, p.y, 2.0 * p.z - p.w, p.w);
    texCoord = uv;
    vec4 source = vertexColour ? diffuse : materialDiffuse;
    if (!lighting) {
        colour = vertexColour ? diffuse : vec4(1.0);
        return;
    }
    vec3 c = materialEmissive.rgb;
    if (lightEnabled) {
        vec3 n = mat3(world) * normal;
        c += lightAmbient.rgb * materialAmbient.rgb;
        c += lightDiffuse.rgb * source.rgb * max(dot(n, lightToward), 0.0);
    }
    colour = vec4(clamp(c, 0.0, 1.0), source.a);
}
)";

// The numbers compared here arrive unchanged from SetTextureStageState, so they must agree with
// the kTop and kTa constants. Operation 4 multiplies both arguments, 3 takes the second and any
// other value takes the first; argument 2 is the texel and any other the lit vertex colour. With
// operation 4, a texel of 0.5 grey and a colour of (1, 0, 0) give (0.5, 0, 0).
constexpr char kFragmentShader[] = R"(#version 330 core
in vec4 colour;
in vec2 texCoord;
uniform sampler2D image;
uniform bool hasTexture;
uniform int colorOp;
uniform int arg1;
uniform int arg2;
out vec4 result;
vec4 Argument(int which, vec4 texel) { return which == 2 ? texel : colour; }
void main() {
    vec4 texel = hasTexture ? texture(image, texCoord) : vec4(1.0);
    vec4 a = Argument(arg1, texel);
    if (colorOp == 4) {
        result = a * Argument(arg2, texel);
    } else if (colorOp == 3) {
        result = Argument(arg2, texel);
    } else {
        result = a;
    }
}
)";

// The translation in m[3][0] lands in values[12], which GLSL reads as column 3, row 0, where M * v
// needs it.
void UploadMatrix(GLint location, const Matrix4& matrix) {
    float values[16];
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column) values[row * 4 + column] = matrix.m[row][column];
    // GL_FALSE matters: asking OpenGL to transpose would undo the change of convention that the
    // shader counts on.
    glUniformMatrix4fv(location, 1, GL_FALSE, values);
}

void UploadColour(GLint location, const ColourValue& colour) {
    glUniform4f(location, colour.r, colour.g, colour.b, colour.a);
}

// Device memory holding a copy written between Lock and Unlock.  The bytes
// of the last Unlock stay on this side too until the device has measured the
// triangle runs of a draw from them.
class GlBuffer {
public:
    // Only reserves a name; storage on the device appears at the first Unlock. The context must be
    // current here and in the destructor.
    GlBuffer(GLenum target, size_t length) : target_(target), length_(length) { glGenBuffers(1, &name_); }
    ~GlBuffer() { glDeleteBuffers(1, &name_); }
    GlBuffer(const GlBuffer&) = delete;
    GlBuffer& operator=(const GlBuffer&) = delete;

    // Hands out the staging copy, not device memory. The bytes of the last Unlock are still in it
    // unless ReleaseContents has run, after which resize supplies zeros, so whoever locks a buffer
    // again should write all of it. The span holds good until Unlock.
    int Lock(std::span<std::byte>& data) {
        if (locked_) return kDeviceInvalidCall;
        try {
            staging_.resize(length_);
        } catch (const std::bad_alloc&) {
            return kDeviceOutOfMemory;
        }
        // Set only after the allocation has succeeded, so a Lock that ran out of memory leaves the
        // buffer unlocked and can be tried again.
        locked_ = true;
        data = staging_;
        return kDeviceOk;
    }
    int Unlock() {
        if (!locked_) return kDeviceInvalidCall;
        locked_ = false;
        glBindBuffer(target_, name_);
        // Replaces the whole store each time, even if the caller changed a few bytes.
        glBufferData(target_, static_cast<GLsizeiptr>(length_), staging_.data(), GL_STATIC_DRAW);
        // A new id on each upload makes any run bounds measured from the earlier bytes miss in
        // FindRunBounds.
        contentsId_ = ++lastContentsId_;
        return glGetError() == GL_OUT_OF_MEMORY ? kDeviceOutOfVideoMemory : kDeviceOk;
    }
    size_t Length() const { return length_; }
    GLuint Name() const { return name_; }
    // Differs after every Unlock of any buffer; 0 before the first.
    uint64_t ContentsId() const { return contentsId_; }
    // The bytes of the last Unlock, or empty once released.
    std::span<const std::byte> Contents() const { return locked_ ? std::span<const std::byte>() : staging_; }
    // Swapping with an empty vector gives the memory back, which clear() would not do. While
    // locked it does nothing, because the caller still holds a span into the staging bytes.
    void ReleaseContents() {
        if (!locked_) std::vector<std::byte>().swap(staging_);
    }

private:
    // One counter serves vertex and index buffers alike, so a buffer created after another was
    // destroyed cannot take over its id and match a stale cache key.
    static inline uint64_t lastContentsId_ = 0;
    GLenum target_;
    size_t length_;
    GLuint name_ = 0;
    bool locked_ = false;
    uint64_t contentsId_ = 0;
    std::vector<std::byte> staging_;
};

// The draw casts the stream pointer to this type without a check, so only buffers created by this
// device may be set on it.
class GlVertexBuffer : public DeviceVertexBuffer {
public:
    explicit GlVertexBuffer(size_t length) : buffer_(GL_ARRAY_BUFFER, length) {}
    int Lock(std::span<std::byte>& data) override { return buffer_.Lock(data); }
    int Unlock() override { return buffer_.Unlock(); }
    size_t Length() const override { return buffer_.Length(); }
    GlBuffer& Buffer() { return buffer_; }

private:
    GlBuffer buffer_;
};

// Keeps the index format beside the bytes because OpenGL wants the index type with each draw, not
// with the buffer. The same unchecked cast applies as for vertex buffers.
class GlIndexBuffer : public DeviceIndexBuffer {
public:
    GlIndexBuffer(size_t length, IndexFormat format) : buffer_(GL_ELEMENT_ARRAY_BUFFER, length), format_(format) {}
    int Lock(std::span<std::byte>& data) override { return buffer_.Lock(data); }
    int Unlock() override { return buffer_.Unlock(); }
    size_t Length() const override { return buffer_.Length(); }
    IndexFormat Format() const override { return format_; }
    GlBuffer& Buffer() { return buffer_; }

private:
    GlBuffer buffer_;
    IndexFormat format_;
};

// Owns the texture name and remembers the size; CreateTexture supplies the pixels. Filtering and
// wrapping are not stored here but come from the device's one sampler object.
class GlTexture : public DeviceTexture {
public:
    GlTexture(int width, int height) : width_(width), height_(height) { glGenTextures(1, &name_); }
    ~GlTexture() override { glDeleteTextures(1, &name_); }
    GlTexture(const GlTexture&) = delete;
    GlTexture& operator=(const GlTexture&) = delete;
    int Width() const override { return width_; }
    int Height() const override { return height_; }
    GLuint Name() const { return name_; }

private:
    int width_;
    int height_;
    GLuint name_ = 0;
};

// Anisotropic filtering counts as linear here; ApplySampler sets its degree separately.
GLint GlFilter(uint32_t filter) { return filter == kFilterPoint || filter == kFilterNone ? GL_NEAREST : GL_LINEAR; }
// Any mode other than clamp repeats the image.
GLint GlAddress(uint32_t mode) { return mode == kAddressClamp ? GL_CLAMP_TO_EDGE : GL_REPEAT; }

}  // namespace

GlDevice::GlDevice() = default;

// Each name is tested because Initialize may have failed or never run. The context must still be
// current.
GlDevice::~GlDevice() {
    if (program_) glDeleteProgram(program_);
    if (vertexArray_) glDeleteVertexArrays(1, &vertexArray_);
    if (sampler_) glDeleteSamplers(1, &sampler_);
}

// Builds the program first and stops if that fails, since nothing else is of use without it. The
// locations are looked up once because they stay fixed for a linked program; a uniform the GLSL
// compiler dropped gives -1, which the glUniform calls ignore.
int GlDevice::Initialize() {
    program_ = BuildGlProgram(kVertexShader, kFragmentShader);
    if (!program_) return kDeviceNotAvailable;

    auto& u = uniforms_;
    u.worldViewProjection = glGetUniformLocation(program_, "worldViewProjection");
    u.world = glGetUniformLocation(program_, "world");
    u.lighting = glGetUniformLocation(program_, "lighting");
    u.lightEnabled = glGetUniformLocation(program_, "lightEnabled");
    u.lightToward = glGetUniformLocation(program_, "lightToward");
    u.lightDiffuse = glGetUniformLocation(program_, "lightDiffuse");
    u.lightAmbient = glGetUniformLocation(program_, "lightAmbient");
    u.materialDiffuse = glGetUniformLocation(program_, "materialDiffuse");
    u.materialAmbient = glGetUniformLocation(program_, "materialAmbient");
    u.materialEmissive = glGetUniformLocation(program_, "materialEmissive");
    u.vertexColour = glGetUniformLocation(program_, "vertexColour");
    u.colorOp = glGetUniformLocation(program_, "colorOp");
    u.arg1 = glGetUniformLocation(program_, "arg1");
    u.arg2 = glGetUniformLocation(program_, "arg2");
    u.hasTexture = glGetUniformLocation(program_, "hasTexture");
    u.sampler = glGetUniformLocation(program_, "image");

    glGenVertexArrays(1, &vertexArray_);
    glGenSamplers(1, &sampler_);
    // Either extension will do, as both use the same token values.
    anisotropy_ = epoxy_has_gl_extension("GL_EXT_texture_filter_anisotropic") ||
                  epoxy_has_gl_extension("GL_ARB_texture_filter_anisotropic");
    if (anisotropy_) glGetFloatv(GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT, &maxAnisotropy_);
    // Mesa's software rasterisers filter anisotropically at about twenty
    // times the cost of a whole frame without it; they offer no such filter.
    const auto* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    softwareRenderer_ = renderer && (std::strstr(renderer, "llvmpipe") || std::strstr(renderer, "softpipe"));
    // Alignment 1 means rows without padding, the layout behind the width * height * 4 sizes in
    // CreateTexture and ReadBackBuffer.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    return glGetError() == GL_NO_ERROR ? kDeviceOk : kDeviceNotAvailable;
}

// A window shrunk to 0 by 0 is kept as 1 by 1, so the viewport and the image read back are never
// empty. The viewport itself changes at the next Clear or draw.
void GlDevice::SetBackBufferSize(int width, int height) {
    width_ = std::max(width, 1);
    height_ = std::max(height, 1);
}

// Reads the framebuffer left bound by the last Clear or draw, so it belongs after the drawing and
// before the buffers are swapped, when the back buffer's contents become undefined.
BgraImage GlDevice::ReadBackBuffer() const {
    BgraImage image;
    image.width = width_;
    image.height = height_;
    image.pixels.resize(static_cast<size_t>(width_) * height_ * 4);
    glReadBuffer(GL_BACK);
    glReadPixels(0, 0, width_, height_, GL_BGRA, GL_UNSIGNED_BYTE, image.pixels.data());
    // GL's rows run from the bottom.
    const size_t rowBytes = static_cast<size_t>(width_) * 4;
    std::vector<uint8_t> row(rowBytes);
    // Swaps rows from both ends towards the middle. With 5 rows it exchanges 0 with 4 and 1 with
    // 3, and row 2 stays; a single row needs no swap.
    for (int top = 0, bottom = height_ - 1; top < bottom; ++top, --bottom) {
        uint8_t* a = image.pixels.data() + top * rowBytes;
        uint8_t* b = image.pixels.data() + bottom * rowBytes;
        std::memcpy(row.data(), a, rowBytes);
        std::memcpy(a, b, rowBytes);
        std::memcpy(b, row.data(), rowBytes);
    }
    return image;
}

// Reports the anisotropic bits for both directions together or not at all. This only tells the
// caller what to ask for: ApplySampler goes by the filters that were set, not by these bits.
void GlDevice::GetDeviceCaps(DeviceCaps& caps) {
    caps.textureFilterCaps = 0;
    if (anisotropy_ && !softwareRenderer_) caps.textureFilterCaps |= kCapsMinAnisotropic | kCapsMagAnisotropic;
}

// Usage, vertex format and pool have no effect here. The upper limit keeps the later cast to the
// signed GLsizeiptr in Unlock from overflowing. The bytes themselves are allocated by the first
// Lock, so running out of memory for them shows up there. On failure the caller's pointer is left
// as it was.
int GlDevice::CreateVertexBuffer(size_t length, uint32_t, uint32_t, MemoryPool,
                                 std::unique_ptr<DeviceVertexBuffer>& buffer) {
    if (length == 0 || length > static_cast<size_t>(std::numeric_limits<GLsizeiptr>::max()))
        return kDeviceInvalidCall;
    try {
        buffer = std::make_unique<GlVertexBuffer>(length);
    } catch (const std::bad_alloc&) {
        return kDeviceOutOfMemory;
    }
    return kDeviceOk;
}

// The length counts bytes, not indices: 100 indices of 16 bits need 200. The limits are those of
// CreateVertexBuffer.
int GlDevice::CreateIndexBuffer(size_t length, uint32_t, IndexFormat format, MemoryPool,
                                std::unique_ptr<DeviceIndexBuffer>& buffer) {
    if (length == 0 || length > static_cast<size_t>(std::numeric_limits<GLsizeiptr>::max()))
        return kDeviceInvalidCall;
    try {
        buffer = std::make_unique<GlIndexBuffer>(length, format);
    } catch (const std::bad_alloc&) {
        return kDeviceOutOfMemory;
    }
    return kDeviceOk;
}

int GlDevice::CreateTexture(const BgraImage& image, int mipLevels, MemoryPool,
                            std::unique_ptr<DeviceTexture>& texture) {
    GLint maxSize = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
    // The byte count must match exactly, for example 16 for a 2 by 2 image, because glTexImage2D
    // reads that many bytes without knowing where the vector ends.
    if (image.width <= 0 || image.height <= 0 || image.width > maxSize || image.height > maxSize ||
        image.pixels.size() != static_cast<size_t>(image.width) * image.height * 4)
        return kDeviceInvalidCall;
    // Held locally until the upload has succeeded, so running out of video memory deletes the name
    // again and leaves the caller's texture untouched.
    auto created = std::make_unique<GlTexture>(image.width, image.height);
    glBindTexture(GL_TEXTURE_2D, created->Name());
    // GL_BGRA takes the pixels as they are: no swizzle on our side.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, image.width, image.height, 0, GL_BGRA, GL_UNSIGNED_BYTE,
                 image.pixels.data());
    // A count of 1 means the top level alone; any other value, 0 included, builds the full chain.
    // A texture without the chain still samples properly because the sampler uses no mipmap
    // filter.
    if (mipLevels != 1) glGenerateMipmap(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, 0);
    if (glGetError() == GL_OUT_OF_MEMORY) return kDeviceOutOfVideoMemory;
    texture = std::move(created);
    return kDeviceOk;
}

// Sets each raster state afresh instead of trusting what the context holds. Clear needs this as
// much as a draw does, since glClear obeys the bound framebuffer, the scissor test and the depth
// mask.
void GlDevice::ApplyRasterStates() {
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glViewport(0, 0, width_, height_);
    glDisable(GL_BLEND);
    glDisable(GL_SCISSOR_TEST);
    glPolygonMode(GL_FRONT_AND_BACK, fillMode_ == kFillWireframe ? GL_LINE : GL_FILL);
    // Direct3D names the culled side by its winding on screen; GL names the
    // front side.
    if (cullMode_ == kCullNone) {
        glDisable(GL_CULL_FACE);
    } else {
        glEnable(GL_CULL_FACE);
        glCullFace(GL_BACK);
        // Culling counter-clockwise triangles means that the clockwise ones are the front, and the
        // back is then removed. The other culling mode swaps the two.
        glFrontFace(cullMode_ == kCullCounterClockwise ? GL_CW : GL_CCW);
    }
    if (zEnable_) {
        glEnable(GL_DEPTH_TEST);
        // Equal depth passes, so a later draw of the same surface overwrites the earlier one.
        glDepthFunc(GL_LEQUAL);
    } else {
        glDisable(GL_DEPTH_TEST);
    }
    // With the mask off, glClear would leave the depth buffer as it was.
    glDepthMask(GL_TRUE);
}

// A bound sampler object overrides the parameters stored in the texture, so this one object serves
// whichever texture the draw uses.
void GlDevice::ApplySampler() {
    glSamplerParameteri(sampler_, GL_TEXTURE_MAG_FILTER, GlFilter(magFilter_));
    // No mipmap filter: only the top level is sampled.
    glSamplerParameteri(sampler_, GL_TEXTURE_MIN_FILTER, GlFilter(minFilter_));
    glSamplerParameteri(sampler_, GL_TEXTURE_WRAP_S, GlAddress(addressU_));
    glSamplerParameteri(sampler_, GL_TEXTURE_WRAP_T, GlAddress(addressV_));
    if (anisotropy_) {
        const bool wanted = magFilter_ == kFilterAnisotropic || minFilter_ == kFilterAnisotropic;
        // The sampler keeps its values between draws, so 1.0, which means no anisotropy, must be
        // written when it is not wanted.
        glSamplerParameterf(sampler_, GL_TEXTURE_MAX_ANISOTROPY_EXT, wanted ? maxAnisotropy_ : 1.0f);
    }
    glBindSampler(0, sampler_);
}

// May be called outside a scene. Flags that select nothing leave an empty mask, and glClear then
// changes nothing.
int GlDevice::Clear(uint32_t flags, uint32_t colour, float depth, uint32_t stencil) {
    ApplyRasterStates();
    GLbitfield mask = 0;
    if (flags & kClearTarget) {
        // The colour is an ARGB word: 0xFF336699 gives red 51/255 = 0.2, green 102/255 = 0.4, blue
        // 153/255 = 0.6 and alpha 1.
        glClearColor(((colour >> 16) & 0xFF) / 255.0f, ((colour >> 8) & 0xFF) / 255.0f, (colour & 0xFF) / 255.0f,
                     ((colour >> 24) & 0xFF) / 255.0f);
        mask |= GL_COLOR_BUFFER_BIT;
    }
    if (flags & kClearZBuffer) {
        glClearDepth(depth);
        mask |= GL_DEPTH_BUFFER_BIT;
    }
    if (flags & kClearStencil) {
        glClearStencil(static_cast<GLint>(stencil));
        mask |= GL_STENCIL_BUFFER_BIT;
    }
    glClear(mask);
    return kDeviceOk;
}

// Makes no OpenGL call. The flag only enforces pairing: a second BeginScene without an EndScene
// fails, and so does a draw outside the pair.
int GlDevice::BeginScene() {
    if (inScene_) return kDeviceInvalidCall;
    inScene_ = true;
    return kDeviceOk;
}

int GlDevice::EndScene() {
    if (!inScene_) return kDeviceInvalidCall;
    inScene_ = false;
    return kDeviceOk;
}

// The shader has a single texture stage, so settings for others are accepted and dropped. The
// value is stored unchecked.
int GlDevice::SetTextureStageState(int stage, TextureStageState state, uint32_t value) {
    if (stage != 0) return kDeviceOk;
    switch (state) {
        case TextureStageState::ColorOp: colorOp_ = value; break;
        case TextureStageState::ColorArg1: colorArg1_ = value; break;
        case TextureStageState::ColorArg2: colorArg2_ = value; break;
    }
    return kDeviceOk;
}

int GlDevice::SetSamplerState(int samplerIndex, SamplerState state, uint32_t value) {
    if (samplerIndex != 0) return kDeviceOk;
    switch (state) {
        case SamplerState::MagFilter: magFilter_ = value; break;
        case SamplerState::MinFilter: minFilter_ = value; break;
        case SamplerState::AddressU: addressU_ = value; break;
        case SamplerState::AddressV: addressV_ = value; break;
        // Dropped because ApplySampler never filters between mipmap levels.
        case SamplerState::MipFilter: break;
    }
    return kDeviceOk;
}

// Null empties the stage. The pointer is used at each later draw, so replace or clear it before
// the texture is destroyed.
int GlDevice::SetTexture(int stage, DeviceTexture* texture) {
    if (stage == 0) texture_ = texture;
    return kDeviceOk;
}

// The direction may have any length, as the draw normalises it.
int GlDevice::SetLight(int index, const DirectionalLight& light) {
    if (index == 0) light_ = light;
    return kDeviceOk;
}

int GlDevice::LightEnable(int index, bool enable) {
    if (index == 0) lightEnabled_ = enable;
    return kDeviceOk;
}

int GlDevice::SetMaterial(const Material& material) {
    material_ = material;
    return kDeviceOk;
}

int GlDevice::SetFVF(uint32_t fvf) {
    fvf_ = fvf;
    return kDeviceOk;
}

// Unlike the other setters this one refuses a slot other than 0. Offset and stride are in bytes; a
// stride of 0 is stored, but the draw then fails.
int GlDevice::SetStreamSource(int stream, DeviceVertexBuffer* buffer, size_t offset, size_t stride) {
    if (stream != 0) return kDeviceInvalidCall;
    stream_ = buffer;
    streamOffset_ = offset;
    streamStride_ = stride;
    return kDeviceOk;
}

int GlDevice::SetIndices(DeviceIndexBuffer* buffer) {
    indices_ = buffer;
    return kDeviceOk;
}

// Checks the preconditions before touching OpenGL, so a refused draw changes nothing. The two
// unnamed parameters, the vertex range hints, are not needed: glDrawElementsBaseVertex takes no
// range.
int GlDevice::DrawIndexedPrimitive(PrimitiveType type, int baseVertex, uint32_t, uint32_t, uint32_t startIndex,
                                   uint32_t primitiveCount) {
    if (!inScene_ || type != PrimitiveType::TriangleList || !stream_ || !indices_ || streamStride_ == 0 ||
        !(fvf_ & kFvfXyz))
        return kDeviceInvalidCall;
    ApplyRasterStates();
    glUseProgram(program_);
    // Has to come before the index buffer is bound, because that binding and the attribute set-up
    // below are recorded in the bound vertex array.
    glBindVertexArray(vertexArray_);
    glBindBuffer(GL_ARRAY_BUFFER, static_cast<GlVertexBuffer*>(stream_)->Buffer().Name());
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, static_cast<GlIndexBuffer*>(indices_)->Buffer().Name());

    // Attribute offsets follow the order of the vertex format's fields.
    const auto stride = static_cast<GLsizei>(streamStride_);
    // Moves on by the size of each field present. With position, normal, colour and texture
    // coordinates the fields start at 0, 12, 24 and 28, in a vertex of 36 bytes; without the
    // normal, the colour starts at 12.
    size_t offset = streamOffset_;
    auto at = [](size_t bytes) { return reinterpret_cast<const void*>(bytes); };
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride, at(offset));
    offset += 12;
    if (fvf_ & kFvfNormal) {
        glEnableVertexAttribArray(1);
        glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, stride, at(offset));
        offset += 12;
    } else {
        glDisableVertexAttribArray(1);
        // A disabled attribute reads this constant. A zero normal makes the dot product 0, so only
        // ambient and emissive light remain.
        glVertexAttrib3f(1, 0.0f, 0.0f, 0.0f);
    }
    const bool hasColour = (fvf_ & kFvfDiffuse) != 0;
    if (hasColour) {
        glEnableVertexAttribArray(2);
        // ARGB words are B, G, R, A in memory.
        glVertexAttribPointer(2, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, stride, at(offset));
        offset += 4;
    } else {
        // Needs no constant, because the vertexColour uniform keeps the shader from using this
        // input.
        glDisableVertexAttribArray(2);
    }
    if (fvf_ & kFvfTex1) {
        glEnableVertexAttribArray(3);
        glVertexAttribPointer(3, 2, GL_FLOAT, GL_FALSE, stride, at(offset));
    } else {
        glDisableVertexAttribArray(3);
        glVertexAttrib2f(3, 0.0f, 0.0f);
    }

    const auto& u = uniforms_;
    // Row vectors meet the leftmost matrix first, so the world matrix must stand at the front. The
    // glUniform calls act on the program in use, hence glUseProgram above.
    UploadMatrix(u.worldViewProjection, world_ * view_ * projection_);
    UploadMatrix(u.world, world_);
    glUniform1i(u.lighting, lighting_ ? 1 : 0);
    glUniform1i(u.lightEnabled, lightEnabled_ ? 1 : 0);
    // The light stores the way it travels, while the shader wants the way back to it: (0, -2, 0)
    // becomes (0, 1, 0).
    const Vector3 toward = Normalize(light_.direction * -1.0f);
    glUniform3f(u.lightToward, toward.x, toward.y, toward.z);
    UploadColour(u.lightDiffuse, light_.diffuse);
    UploadColour(u.lightAmbient, light_.ambient);
    UploadColour(u.materialDiffuse, material_.diffuse);
    UploadColour(u.materialAmbient, material_.ambient);
    UploadColour(u.materialEmissive, material_.emissive);
    glUniform1i(u.vertexColour, hasColour ? 1 : 0);
    glUniform1i(u.colorOp, static_cast<GLint>(colorOp_));
    glUniform1i(u.arg1, static_cast<GLint>(colorArg1_));
    glUniform1i(u.arg2, static_cast<GLint>(colorArg2_));
    // An empty stage reads as white, so an untextured object keeps its colour.
    glUniform1i(u.hasTexture, texture_ ? 1 : 0);
    // Unit 0 is also where the texture and the sampler object are bound; the three have to agree.
    glUniform1i(u.sampler, 0);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, texture_ ? static_cast<GlTexture*>(texture_)->Name() : 0);
    ApplySampler();

    const bool wide = indices_->Format() == IndexFormat::Index32;
    // OpenGL takes the start as a byte offset: index 300 lies at byte 600 with 16-bit indices and
    // at 1200 with 32-bit ones.
    const size_t indexSize = wide ? 4 : 2;
    const GLenum indexType = wide ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT;
    // Null means draw everything, whereas bounds with no visible range mean draw nothing.
    const TriangleRunBounds* bounds =
        skipHiddenRuns_ ? FindRunBounds(baseVertex, startIndex, primitiveCount) : nullptr;
    if (!bounds) {
        const auto count = static_cast<GLsizei>(static_cast<size_t>(primitiveCount) * 3);
        glDrawElementsBaseVertex(GL_TRIANGLES, count, indexType, at(static_cast<size_t>(startIndex) * indexSize),
                                 baseVertex);
    } else {
        bounds->VisibleRanges(world_ * view_ * projection_, visibleRanges_);
        rangeCounts_.clear();
        rangeOffsets_.clear();
        // The multi-draw call wants one base vertex for each range, here all the same. These
        // vectors are members so that their memory is reused from draw to draw.
        rangeBaseVertices_.assign(visibleRanges_.size(), baseVertex);
        for (const IndexRange& range : visibleRanges_) {
            rangeCounts_.push_back(static_cast<GLsizei>(range.indexCount));
            rangeOffsets_.push_back(at(static_cast<size_t>(range.firstIndex) * indexSize));
        }
        if (!visibleRanges_.empty())
            glMultiDrawElementsBaseVertex(GL_TRIANGLES, rangeCounts_.data(), indexType, rangeOffsets_.data(),
                                          static_cast<GLsizei>(visibleRanges_.size()), rangeBaseVertices_.data());
    }
    // Unbinding keeps a later index buffer Unlock from altering this vertex array, and keeps the
    // sampler from overriding the texture settings of other users of unit 0.
    glBindVertexArray(0);
    glBindSampler(0, 0);
    return kDeviceOk;
}

// Looks up or measures the bounds for the draw described by the current buffers and arguments. The
// result points into the cache, so use it before the next call, which may evict it. Null tells the
// draw to skip nothing.
const TriangleRunBounds* GlDevice::FindRunBounds(int baseVertex, uint32_t startIndex, uint32_t primitiveCount) {
    if (primitiveCount < kMinTrianglesToMeasure) return nullptr;
    GlBuffer& vertices = static_cast<GlVertexBuffer*>(stream_)->Buffer();
    GlBuffer& indices = static_cast<GlIndexBuffer*>(indices_)->Buffer();
    // Content ids stand in for the buffers themselves, so a buffer that has been refilled no
    // longer matches.
    const RunBoundsKey key{vertices.ContentsId(), indices.ContentsId(), streamOffset_, streamStride_,
                           baseVertex,           startIndex,           primitiveCount};
    for (auto it = runBounds_.begin(); it != runBounds_.end(); ++it) {
        if (it->first == key) {
            // Moves the entry to the front by relinking its node, without copying the bounds.
            runBounds_.splice(runBounds_.begin(), runBounds_, it);
            return &runBounds_.front().second;
        }
    }
    // Measured once from the bytes of the last Unlock, which are then let go;
    // a draw whose bytes are gone is drawn whole.
    if (vertices.Contents().empty() || indices.Contents().empty()) return nullptr;
    IndexedTriangleList list;
    list.vertices = vertices.Contents();
    list.positionOffset = streamOffset_;
    list.stride = streamStride_;
    list.indices = indices.Contents();
    list.format = indices_->Format();
    list.baseVertex = baseVertex;
    list.startIndex = startIndex;
    list.primitiveCount = primitiveCount;
    TriangleRunBounds bounds;
    // A failed measurement caches nothing and keeps the bytes, so the next such draw tries again.
    if (!bounds.Build(list)) return nullptr;
    vertices.ReleaseContents();
    indices.ReleaseContents();
    // The entry at the back is the one unused for longest. With 4 kept, a fifth distinct draw
    // pushes it out, and since its bytes were released, that draw then goes out whole until its
    // buffers are filled again.
    if (runBounds_.size() >= kRunBoundsKept) runBounds_.pop_back();
    runBounds_.emplace_front(key, std::move(bounds));
    return &runBounds_.front().second;
}

// Lighting and depth test treat any non-zero value as on; the fill and cull modes are kept as
// given and interpreted in ApplyRasterStates.
int GlDevice::SetRenderState(RenderState state, uint32_t value) {
    switch (state) {
        case RenderState::FillMode: fillMode_ = value; break;
        case RenderState::ShadeMode: break;  // vertex colours are always interpolated
        case RenderState::CullMode: cullMode_ = value; break;
        case RenderState::Lighting: lighting_ = value != 0; break;
        case RenderState::ZEnable: zEnable_ = value != 0; break;
    }
    return kDeviceOk;
}

// Stores a copy; the product of the three is formed at draw time, so they may be set in any order.
int GlDevice::SetTransform(TransformState state, const Matrix4& matrix) {
    switch (state) {
        case TransformState::World: world_ = matrix; break;
        case TransformState::View: view_ = matrix; break;
        case TransformState::Projection: projection_ = matrix; break;
    }
    return kDeviceOk;
}

}  // namespace kestrel::vistaro
