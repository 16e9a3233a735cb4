#include "panels/uFlyingCowRenderer.h"

#include "panels/unitFlyingCow.h"

#include <QOpenGLBuffer>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QOpenGLShaderProgram>
#include <QOpenGLVertexArrayObject>
#include <QOpenGLWidget>

#include <memory>
#include <type_traits>
#include <unordered_map>
#include <vector>

static_assert(std::is_same_v<decltype(&qm_panels_make_cover_renderer), panels::TMakeCoverRendererEntry>);

namespace panels {

namespace {

// Written for GLSL 1.10 and GLSL ES 1.00 alike: the desktop compiler is
// given empty precision qualifiers.
constexpr auto VertexShader = R"(
attribute highp vec3 corner;
attribute mediump vec2 texel;
uniform highp mat4 matrix;
varying mediump vec2 coordinate;
void main()
{
    coordinate = texel;
    gl_Position = matrix * vec4(corner, 1.0);
}
)";
// The picture darkened to level; its alpha is premultiplied, so
// transparent parts stay transparent.
constexpr auto FragmentShader = R"(
uniform sampler2D picture;
uniform mediump float level;
varying mediump vec2 coordinate;
void main()
{
    mediump vec4 colour = texture2D(picture, coordinate);
    gl_FragColor = vec4(colour.rgb * level, colour.a);
}
)";

} // namespace

// The scene drawn with OpenGL 2 (or ES 2) shaders, one texture per cover
// drawn. Mouse events pass through to the scene widget, whose hit test
// works on the shapes of the last frame: OpenGL's selection mode is part
// of the fixed-function pipeline, which this renderer does without.
class TFlyingCowRenderer final : public QOpenGLWidget {
public:
    explicit TFlyingCowRenderer(TFlyingCow &Scene)
        : QOpenGLWidget(&Scene)
        , FScene(Scene)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFocusPolicy(Qt::NoFocus);
    }
    ~TFlyingCowRenderer() override
    {
        disconnect(FContextGoing);
        if (!context())
            return;
        makeCurrent();
        ReleaseGL();
        doneCurrent();
    }

protected:
    void initializeGL() override
    {
        QOpenGLContext *current = QOpenGLContext::currentContext();
        if (!current || !current->isValid() || !BuildProgram()) {
            FFailed = true;
            QMetaObject::invokeMethod(&FScene, &TFlyingCow::ShowOpenGLMissing, Qt::QueuedConnection);
            return;
        }
        FFailed = false;
        // The context goes before the widget when the window is rebuilt.
        disconnect(FContextGoing);
        FContextGoing = connect(current, &QOpenGLContext::aboutToBeDestroyed, this, [this] {
            makeCurrent();
            ReleaseGL();
            doneCurrent();
        });
        current->functions()->glGetIntegerv(GL_MAX_TEXTURE_SIZE, &FMaxTextureSize);
    }

    void paintGL() override
    {
        QOpenGLFunctions &gl = *context()->functions();
        const QColor back = FScene.BackColor();
        gl.glClearColor(back.redF(), back.greenF(), back.blueF(), 1.0f);
        gl.glClear(GL_COLOR_BUFFER_BIT);
        if (FFailed)
            return;
        const QList<TCoverDrawing> drawings = FScene.PrepareFrame();
        DropStaleTextures();
        std::vector<GLfloat> vertices;
        vertices.reserve(size_t(drawings.size()) * 40);
        for (const TCoverDrawing &drawing : drawings) {
            const TCoverTextureLayout layout = EnsureTexture(drawing.Index);
            AppendQuad(vertices, drawing.Mirror, layout);
            AppendQuad(vertices, drawing.Face, layout);
        }
        if (drawings.isEmpty())
            return;
        gl.glEnable(GL_BLEND);
        gl.glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        QOpenGLVertexArrayObject::Binder binder(&FVertexArray);
        FVertices.bind();
        FVertices.allocate(vertices.data(), int(vertices.size() * sizeof(GLfloat)));
        FProgram->bind();
        FProgram->setUniformValue("matrix", TSceneProjection(FScene.size()).Matrix());
        FProgram->setUniformValue("picture", 0);
        FProgram->enableAttributeArray("corner");
        FProgram->enableAttributeArray("texel");
        FProgram->setAttributeBuffer("corner", GL_FLOAT, 0, 3, 5 * sizeof(GLfloat));
        FProgram->setAttributeBuffer("texel", GL_FLOAT, 3 * sizeof(GLfloat), 2, 5 * sizeof(GLfloat));
        gl.glActiveTexture(GL_TEXTURE0);
        int first = 0;
        for (const TCoverDrawing &drawing : drawings) {
            gl.glBindTexture(GL_TEXTURE_2D, FTextures.at(drawing.Index).Name);
            FProgram->setUniformValue("level", drawing.MirrorLevel);
            gl.glDrawArrays(GL_TRIANGLE_FAN, first, 4);
            FProgram->setUniformValue("level", drawing.FaceLevel);
            gl.glDrawArrays(GL_TRIANGLE_FAN, first + 4, 4);
            first += 8;
        }
        FProgram->disableAttributeArray("corner");
        FProgram->disableAttributeArray("texel");
        FProgram->release();
        FVertices.release();
        gl.glBindTexture(GL_TEXTURE_2D, 0);
        gl.glDisable(GL_BLEND);
    }

private:
    // A cover's picture as uploaded.
    struct TTexture {
        GLuint Name = 0;
        quint64 Picture = 0;
        TCoverTextureLayout Layout;
    };

    bool BuildProgram()
    {
        FProgram = std::make_unique<QOpenGLShaderProgram>();
        if (!FProgram->addShaderFromSourceCode(QOpenGLShader::Vertex, VertexShader) ||
            !FProgram->addShaderFromSourceCode(QOpenGLShader::Fragment, FragmentShader) || !FProgram->link())
            return false;
        FVertexArray.create();
        return FVertices.create();
    }

    // Textures of covers gone, or whose picture was dropped or replaced.
    void DropStaleTextures()
    {
        for (auto texture = FTextures.begin(); texture != FTextures.end();) {
            const int index = texture->first;
            if (index < FScene.Count() && FScene.Cover(index).picture == texture->second.Picture &&
                !FScene.Cover(index).texture.isNull()) {
                ++texture;
                continue;
            }
            context()->functions()->glDeleteTextures(1, &texture->second.Name);
            texture = FTextures.erase(texture);
        }
    }

    // Pictures larger than OpenGL takes are shrunk first.
    TCoverTextureLayout EnsureTexture(int Index)
    {
        const TCoverRecord &cover = FScene.Cover(Index);
        auto known = FTextures.find(Index);
        if (known != FTextures.end())
            return known->second.Layout;
        QImage picture = cover.texture;
        const int largest = std::max(1, FMaxTextureSize);
        if (picture.width() > largest || picture.height() > largest)
            picture = picture.scaled(largest, largest, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        const QImage pixels = CoverTextureImage(picture);
        QOpenGLFunctions &gl = *context()->functions();
        TTexture texture{0, cover.picture, CoverTextureLayout(picture.width(), picture.height())};
        gl.glGenTextures(1, &texture.Name);
        gl.glBindTexture(GL_TEXTURE_2D, texture.Name);
        gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        gl.glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
        gl.glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, pixels.width(), pixels.height(), 0, GL_RGBA, GL_UNSIGNED_BYTE,
                        pixels.constBits());
        FTextures.emplace(Index, texture);
        return texture.Layout;
    }

    static void AppendQuad(std::vector<GLfloat> &Vertices, const std::array<QVector3D, 4> &Corners,
                           const TCoverTextureLayout &Layout)
    {
        const std::array<QPointF, 4> texels{QPointF(Layout.su, Layout.tv), QPointF(Layout.tu, Layout.tv),
                                             QPointF(Layout.tu, Layout.sv), QPointF(Layout.su, Layout.sv)};
        for (size_t i = 0; i < Corners.size(); ++i)
            Vertices.insert(Vertices.end(), {Corners[i].x(), Corners[i].y(), Corners[i].z(), GLfloat(texels[i].x()),
                                             GLfloat(texels[i].y())});
    }

    void ReleaseGL()
    {
        for (const auto &[index, texture] : FTextures)
            context()->functions()->glDeleteTextures(1, &texture.Name);
        FTextures.clear();
        FVertices.destroy();
        FVertexArray.destroy();
        FProgram.reset();
        FFailed = true;
    }

    TFlyingCow &FScene;
    // Made anew for each context.
    std::unique_ptr<QOpenGLShaderProgram> FProgram;
    QOpenGLBuffer FVertices{QOpenGLBuffer::VertexBuffer};
    QOpenGLVertexArrayObject FVertexArray;
    std::unordered_map<int, TTexture> FTextures;
    GLint FMaxTextureSize = 2048;
    QMetaObject::Connection FContextGoing;
    bool FFailed = false;
};

} // namespace panels

QOpenGLWidget *qm_panels_make_cover_renderer(panels::TFlyingCow &Scene)
{
    return new panels::TFlyingCowRenderer(Scene);
}
