import java.io.IOException;
import java.io.OutputStream;
import java.io.UncheckedIOException;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.Paths;
import java.nio.file.StandardCopyOption;

import org.apache.jena.query.Dataset;
import org.apache.jena.query.DatasetFactory;
import org.apache.jena.query.Query;
import org.apache.jena.query.QueryExecution;
import org.apache.jena.query.QueryExecutionFactory;
import org.apache.jena.query.QueryFactory;
import org.apache.jena.query.ResultSetFormatter;

// Answers a SPARQL query over a project's knowledge base:
//   java -jar AskToRepository.jar STORE ANSWER QUERY
// ANSWER receives the SPARQL query results XML document, whole: it is written aside and renamed,
// so whoever waits for it never reads half an answer. A folder without a store answers as an
// empty store. Exit status 0 when the answer is written, 1 when it could not be, 2 for wrong
// arguments or a query that is not SELECT or ASK.
public final class AskToRepository {
    // Shorter than the program's wait for the answer, so a busy store ends in a clean failure.
    static final long STORE_WAIT_MS = 30_000;

    private AskToRepository() {}

    public static void main(String[] args) {
        if (args.length != 3) {
            System.err.println("usage: java -jar AskToRepository.jar STORE ANSWER QUERY");
            System.exit(2);
        }
        final Path store = Paths.get(args[0]);
        final Path answer = Paths.get(args[1]).toAbsolutePath();
        final Query query;
        try {
            query = QueryFactory.create(args[2]);
        } catch (RuntimeException e) {
            System.err.println("AskToRepository: not a valid query: " + e.getMessage());
            System.exit(2);
            return;
        }
        if (!query.isSelectType() && !query.isAskType()) {
            System.err.println("AskToRepository: only SELECT and ASK queries are answered");
            System.exit(2);
        }

        Path part = null;
        try {
            part = Files.createTempFile(answer.getParent(), "." + answer.getFileName() + ".", ".part");
            final Path target = part;
            if (KnowledgeStore.holdsStore(store))
                KnowledgeStore.use(store, STORE_WAIT_MS,
                        dataset -> dataset.executeRead(() -> write(query, dataset, target)));
            else
                write(query, DatasetFactory.create(), target);
            Files.move(part, answer, StandardCopyOption.ATOMIC_MOVE,
                    StandardCopyOption.REPLACE_EXISTING);
        } catch (Exception | Error e) {
            System.err.println("AskToRepository: " + answer + ": " + e);
            if (part != null) {
                try {
                    Files.deleteIfExists(part);
                } catch (IOException ignored) {
                    // Nothing more to do; the program never reads this name.
                }
            }
            System.exit(1);
        }
        System.exit(0);
    }

    private static void write(Query query, Dataset dataset, Path target) {
        try (QueryExecution execution = QueryExecutionFactory.create(query, dataset);
             OutputStream out = Files.newOutputStream(target)) {
            if (query.isAskType())
                ResultSetFormatter.outputAsXML(out, execution.execAsk());
            else
                ResultSetFormatter.outputAsXML(out, execution.execSelect());
        } catch (IOException e) {
            throw new UncheckedIOException(e);
        }
    }
}
