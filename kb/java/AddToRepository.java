import java.nio.file.Path;
import java.nio.file.Paths;

import org.apache.jena.graph.Graph;
import org.apache.jena.graph.NodeFactory;
import org.apache.jena.graph.Triple;

// Adds triples to a project's knowledge base:
//   java -jar AddToRepository.jar STORE [SUBJECT PREDICATE OBJECT]...
// Subjects and predicates are IRIs, objects plain literals. Exit status 0 when every triple is
// stored, 1 when the store could not be written, 2 for wrong arguments.
public final class AddToRepository {
    // Filing and the rebuild may start several runs close together; each must find its turn.
    static final long STORE_WAIT_MS = 120_000;

    private AddToRepository() {}

    public static void main(String[] args) {
        if (args.length < 1 || (args.length - 1) % 3 != 0) {
            System.err.println("usage: java -jar AddToRepository.jar STORE [SUBJECT PREDICATE OBJECT]...");
            System.exit(2);
        }
        final Path store = Paths.get(args[0]);
        try {
            KnowledgeStore.use(store, STORE_WAIT_MS, dataset -> dataset.executeWrite(() -> {
                Graph graph = dataset.asDatasetGraph().getDefaultGraph();
                for (int i = 1; i + 2 < args.length; i += 3)
                    graph.add(Triple.create(NodeFactory.createURI(args[i]),
                            NodeFactory.createURI(args[i + 1]),
                            NodeFactory.createLiteral(args[i + 2])));
            }));
        } catch (Exception | Error e) {
            System.err.println("AddToRepository: " + store + ": " + e);
            System.exit(1);
        }
        System.exit(0);
    }
}
